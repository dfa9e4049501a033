// twqueuestat: the outbound queue in numbers, for people at a console
// (a table), for scripts (JSON, CSV) and for monitoring (a check with
// thresholds and exit statuses, the Prometheus text). Reads the queue as
// twqueuediag does and changes nothing: no report, no browser.
#include <chrono>
#include <cstdio>
#include <ctime>
#include <new>
#include <string>

#include "platform/platform.h"
#include "registry/registry_settings.h"
#include "stat/options/stat_options.h"
#include "stat/scan/deadline.h"
#include "stat/scan/queue_stats.h"
#include "stat/view/stat_view.h"
#include "stat/watch/stat_watch.h"
#include "stat/write/formats.h"
#include "stat/write/run_output.h"

namespace {

// The monitoring plugins' default.
constexpr long long kCheckTimeout = 30;

bool asksForCheck = false;

// A check's answer to a failure of its own: the monitoring system shows
// the first line of standard output, never "(No output)".
void SayUnknown(const std::string& why) {
  if (!asksForCheck) return;
  std::printf("QUEUE UNKNOWN - %s\n", why.c_str());
  std::fflush(stdout);
}

// Puts the output in place; false, said on standard error, when it could
// not be written whole.
bool FinishAndSay() {
  std::string reason;
  if (FinishOutput(&reason)) return true;
  SayOutputFailure(reason);
  SayUnknown("could not write the output: " + reason);
  return false;
}

// The queue could not be read at all: said on standard error, and what the
// format writes for a failed scan (a check's UNKNOWN, a collector's
// scan_success 0, so that it never keeps showing the last numbers as now's).
int CannotRead(const StatOptions& options, const std::string& why) {
  const Format& format = options.Writes();
  if (!options.CheckMode()) std::fprintf(stderr, "twqueuestat: %s\n", why.c_str());
  if (!format.writeFailed) {
    AbandonOutput();
    return 1;
  }
  Out out = RunOutput();
  format.writeFailed({why, static_cast<std::int64_t>(std::time(nullptr)), &options.labels}, out);
  FinishAndSay();
  return options.CheckMode() ? kCheckUnknown : 1;
}

// The queue folder the options name, or the server's outbound queue: a
// folder the user names is the system's own path; the server's is found as
// twqueuediag finds it, in the tool's form. Empty *why when it is there.
void FindQueue(const StatOptions& options, std::string* queue, platform::PathForm* form, std::string* why) {
  *queue = options.queue;
  *form = platform::PathForm::System;
  if (queue->empty()) {
    char root[kConnectorRootSize] = {};
    if (!ReadConnectorRoot(root) || root[0] == '\0') {
      *why =
          "the server's settings name no connector root (HKEY_LOCAL_MACHINE\\SOFTWARE\\Tarnwick\\Tarnwick\\"
          "CONNECTORS, \"Connector Root Directory\")";
      return;
    }
    *queue = OutboundQueueDirectory(root);
    *form = platform::PathForm::Tool;
  }
  if (!platform::IsDirectory(queue->c_str(), *form)) *why = "no queue folder at " + *queue;
}

// The whole run, from the options to the last line written.
int Run(int argc, char** argv) {
  StatOptions options;
  int exitStatus = 0;
  if (!ParseStatOptions(argc, argv, &options, &exitStatus)) return exitStatus;
  asksForCheck = options.CheckMode();
  const Format& format = options.Writes();
  std::string problem;
  if (!options.output.empty() && !OutputToFile(options.output, format.bytesAsWritten, &problem)) {
    std::fprintf(stderr, "twqueuestat: %s\n", problem.c_str());
    SayUnknown(problem);
    return options.CheckMode() ? kCheckUnknown : 1;
  }
  if (format.bytesAsWritten) UseBinaryOutput();

  std::string queue, why;
  platform::PathForm form;
  FindQueue(options, &queue, &form, &why);
  if (!why.empty()) return CannotRead(options, why);

  if (options.watch > 0) return WatchQueue(queue, form, options);

  // A check answers in time, whatever the queue does; other runs only when
  // asked to.
  const long long timeout = options.timeout >= 0 ? options.timeout : options.CheckMode() ? kCheckTimeout : 0;
  if (timeout > 0) {
    DeadlineOutput output{PendingOutputFile(), OutputPath(), ""};
    if (format.writeFailed) {
      Out text = StringOut(&output.failedScan);
      format.writeFailed({TimedOut(), static_cast<std::int64_t>(std::time(nullptr)), &options.labels}, text);
    }
    StartDeadline(static_cast<unsigned>(timeout), options.CheckMode(), output);
  }
  QueueStats stats;
  ScanHooks hooks = FilteredBy(options.filter);
  hooks.progress = [](std::int64_t read, std::int64_t listed) { return !DeadlinePassed(read, listed); };
  Out out = RunOutput();
  // A list is written as the scan meets the messages, in the queue
  // folder's order.
  std::string folder;
  if (options.list) {
    folder = platform::SystemFolderPath(queue.c_str(), form);
    if (folder.empty()) return CannotRead(options, "cannot find the full path of the queue folder " + queue);
    if (format.listHead) format.listHead(out);
    hooks.counted = [&folder, &format, &out](const SeenMessage& message) {
      format.listLine(message, folder, out);
    };
  }
  const auto started = std::chrono::steady_clock::now();
  CollectQueueStats(queue, form, static_cast<std::int64_t>(std::time(nullptr)), &stats, hooks);
  if (stats.outcome.end == ScanEnd::Stopped) return CannotRead(options, TimedOut());
  stats.scanSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  if (stats.outcome.end == ScanEnd::FolderUnreadable)
    return CannotRead(options, "cannot read the queue folder " + queue + ": " + stats.outcome.folderReason);
  if (stats.outcome.withoutDescriptors > 0) return CannotRead(options, WithoutDescriptors(stats));
  const StatView view = MakeView(stats, options.Shape());
  if (view.unseen.memoryRanOut) SayMemoryRanOut();
  int status = 0;
  if (options.list) {
    if (view.unseen.undecided > 0)
      std::fprintf(stderr,
                   "twqueuestat: %llu command files could not be read to tell whether the filters take them; "
                   "they are not listed\n",
                   static_cast<unsigned long long>(view.unseen.undecided));
  } else {
    format.write(view, out);
  }
  // A check answers with its verdict; otherwise counts that stop short are
  // written, and said to be short.
  if (options.CheckMode())
    status = view.verdict.status;
  else if (!view.unseen.Complete())
    status = 1;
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
    SayUnknown("memory ran out; the output is incomplete");
    return asksForCheck ? kCheckUnknown : 1;
  }
}
