// twqueuestat: the outbound queue in numbers, for people at a console
// (a table), for scripts (JSON, CSV) and for monitoring (a check with
// thresholds and exit statuses). Reads the queue as twqueuediag does and
// changes nothing: no report, no browser.
#include <chrono>
#include <cstdio>
#include <ctime>
#include <new>
#include <string>

#include "driver/queue_scan.h"
#include "platform/platform.h"
#include "registry/registry_settings.h"
#include "stat/deadline.h"
#include "stat/output_stream.h"
#include "stat/queue_stats.h"
#include "stat/stat_options.h"
#include "stat/stat_output.h"
#include "stat/stat_watch.h"

namespace {

// The monitoring plugins' default.
constexpr long long kCheckTimeout = 30;

bool asksForCheck = false;

// Puts the output in place; false, said on standard error, when it could
// not be written whole.
bool FinishAndSay() {
  std::string reason;
  if (FinishOutput(&reason)) return true;
  std::fprintf(stderr, "twqueuestat: could not write the output: %s\n", reason.c_str());
  return false;
}

// The queue could not be read at all: a message, and 1, or the check's
// UNKNOWN.
int CannotRead(const StatOptions& options, const std::string& why) {
  if (options.CheckMode()) {
    Emit("QUEUE UNKNOWN - " + why + "\n");
    FinishAndSay();
    return kCheckUnknown;
  }
  std::fprintf(stderr, "twqueuestat: %s\n", why.c_str());
  // A collector must not keep showing the last numbers as if they were
  // now's: the Prometheus text says the scan failed, and nothing more.
  if (options.format == OutputFormat::Prometheus) {
    WriteFailedScanPrometheus(static_cast<std::int64_t>(std::time(nullptr)));
    FinishAndSay();
    return 1;
  }
  AbandonOutput();
  return 1;
}

// The whole run, from the options to the last line written.
int Run(int argc, char** argv) {
  StatOptions options;
  int exitStatus = 0;
  if (!ParseStatOptions(argc, argv, &options, &exitStatus)) return exitStatus;
  asksForCheck = options.CheckMode();
  // CSV and Prometheus have line ends of their own, and paths ended by
  // zero bytes are no text; everything else is text.
  const bool binary = !options.CheckMode() && (options.format == OutputFormat::Csv ||
                                               options.format == OutputFormat::Prometheus || options.print0);
  if (!options.output.empty() && !OutputToFile(options.output, binary)) {
    std::fprintf(stderr, "twqueuestat: cannot create a new file beside %s\n", options.output.c_str());
    if (options.CheckMode())
      std::printf("QUEUE UNKNOWN - cannot create a new file beside %s\n", options.output.c_str());
    return options.CheckMode() ? kCheckUnknown : 1;
  }

  // A folder the user names is the system's own path; the server's queue
  // is found as twqueuediag finds it, in the tool's form.
  std::string queue = options.queue;
  platform::PathForm form = platform::PathForm::System;
  if (queue.empty()) {
    char root[kConnectorRootSize] = {};
    if (!ReadConnectorRoot(root) || root[0] == '\0')
      return CannotRead(options,
                        "the server's settings name no connector root (HKEY_LOCAL_MACHINE\\SOFTWARE\\Tarnwick"
                        "\\Tarnwick\\CONNECTORS, \"Connector Root Directory\")");
    queue = OutboundQueueDirectory(root);
    form = platform::PathForm::Tool;
  }
  if (!platform::IsDirectory(queue.c_str(), form)) return CannotRead(options, "no queue folder at " + queue);

  if (options.watch > 0) return WatchQueue(queue, form, options);

  // A check answers in time, whatever the queue does; other runs only when
  // asked to.
  const long long timeout = options.timeout >= 0 ? options.timeout : options.CheckMode() ? kCheckTimeout : 0;
  if (timeout > 0) StartDeadline(static_cast<unsigned>(timeout), options.CheckMode(), PendingOutputFile());
  QueueStats stats;
  ScanHooks hooks;
  hooks.progress = [](std::int64_t read, std::int64_t listed) { return !DeadlinePassed(read, listed); };
  if (options.filter.Any())
    hooks.keep = [&options](const SeenMessage& message) { return Judge(options.filter, message); };
  // A list is written as the scan meets the messages, in the queue
  // folder's order.
  std::string folder;
  if (options.list) {
    folder = platform::SystemFolderPath(queue.c_str(), form);
    if (folder.empty()) return CannotRead(options, "cannot find the full path of the queue folder " + queue);
    WriteListHead(options);
    hooks.counted = [&folder, &options](const SeenMessage& message) {
      WriteListLine(message, folder, options);
    };
  }
  const auto started = std::chrono::steady_clock::now();
  CollectQueueStats(queue, form, static_cast<std::int64_t>(std::time(nullptr)), &stats, hooks);
  if (stats.problems.stopped) return CannotRead(options, TimedOut());
  stats.scanSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  if (stats.problems.folderUnreadable)
    return CannotRead(options, "cannot read the queue folder " + queue + ": " + stats.problems.folderReason);
  if (stats.problems.memoryRanOut) SayMemoryRanOut();
  int status = 0;
  if (options.list) {
    if (stats.problems.memoryRanOut) status = 1;
    if (stats.unjudged > 0)
      std::fprintf(stderr,
                   "twqueuestat: %llu command files could not be read to tell whether the filters take them; "
                   "they are not listed\n",
                   static_cast<unsigned long long>(stats.unjudged));
  } else if (options.CheckMode()) {
    status = WriteStatCheck(stats, options);
  } else {
    switch (options.format) {
      case OutputFormat::Text: WriteStatText(stats, options); break;
      case OutputFormat::Json: WriteStatJson(stats, options); break;
      case OutputFormat::Csv: WriteStatCsv(stats, options); break;
      case OutputFormat::Prometheus: WriteStatPrometheus(stats, options); break;
    }
    // Counts that stop short are written, and said to be short.
    if (stats.problems.memoryRanOut) status = 1;
  }
  if (!FinishAndSay()) return options.CheckMode() ? kCheckUnknown : 1;
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  platform::PrepareProcess();
  // Memory can run out after the scan too: while the rows are ordered or
  // written. What went out is then no whole output, and the status says so.
  try {
    return Run(argc, argv);
  } catch (const std::bad_alloc&) {
    std::fflush(stdout);
    AbandonOutput();
    std::fprintf(stderr, "twqueuestat: memory ran out; the output is incomplete\n");
    return asksForCheck ? kCheckUnknown : 1;
  }
}
