// twqueuestat: the outbound queue in numbers, for people at a console
// (a table), for scripts (JSON, CSV) and for monitoring (a check with
// thresholds and exit statuses, the Prometheus text). Reads the queue as
// twqueuediag does and changes nothing: no report, no browser.
#include <chrono>
#include <cstdio>
#include <ctime>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "registry/registry_settings.h"
#include "report/console_text.h"
#include "stat/options/stat_options.h"
#include "stat/run/deadline.h"
#include "stat/run/event_log.h"
#include "stat/scan/queue_stats.h"
#include "stat/view/stat_view.h"
#include "stat/watch/stat_watch.h"
#include "stat/write/formats.h"
#include "stat/write/run_output.h"
#include "stat/write/writers.h"

namespace {

const StatOptions* runOptions = nullptr;

std::int64_t Now() { return static_cast<std::int64_t>(std::time(nullptr)); }

// A monitoring system's answer to a failure of the run's own where the
// output cannot take it, on standard output: it shows what it reads there
// (the check's UNKNOWN line, PRTG's error), never "(No output)".
void SayFailureToMonitoring(const std::string& why) {
  if (!runOptions || !runOptions->Answers().failureInOutput) return;
  platform::WriteText(stdout, FailedTextOf(runOptions->Writes(), {why, Now(), &runOptions->labels}));
  std::fflush(stdout);
}

// A failed run's event: a check's UNKNOWN with its line, any other run's
// failure.
RunOutcome EventOutcomeOfFailure(const StatOptions& options) {
  return options.Answers().judges ? RunOutcome::Unknown : RunOutcome::Failure;
}
std::string EventTextOfFailure(const StatOptions& options, const std::string& why) {
  return options.Answers().judges ? CheckFailureLine({why, Now(), &options.labels}) : "twqueuestat: " + why;
}

// The exit status of a run that failed, and its event where one is asked
// for.
int Failed(const StatOptions& options, const std::string& why) {
  if (options.eventLog) LogRunOutcome(EventOutcomeOfFailure(options), EventTextOfFailure(options, why));
  return options.Answers().failureStatus;
}

// The format's text for a failed scan; null where it has none (a list is
// lines as they come, never a document).
Format::WriteFailed FailedWriter(const StatOptions& options) {
  return options.list ? nullptr : options.Writes().writeFailed;
}

// The deadline or an interruption ends the run on a thread of its own
// (Windows) and has the output: nothing more is done here.
[[noreturn]] void WaitForTheEnd() {
  for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
}

// Nothing is to be written after all, where the run still has its output
// (not once it is put in place).
void Abandon() {
  if (MayPutOutputInPlace())
    AbandonOutput();
  else if (RunTakenOver())
    WaitForTheEnd();
}

// Puts the output in place; false, said on standard error, when it could
// not be written whole (*why says so).
bool FinishAndSay(std::string* why) {
  std::string reason;
  if (FinishOutput(&reason, MayPutOutputInPlace)) return true;
  if (reason.empty()) WaitForTheEnd();
  SayOutputFailure(reason);
  *why = "could not write the output: " + reason;
  SayFailureToMonitoring(*why);
  return false;
}

// The queue could not be read at all: said on standard error, and what the
// format writes for a failed scan (a check's UNKNOWN, a collector's
// scan_success 0, a document with "complete": false), so that it never
// keeps showing the last numbers as now's.
int CannotRead(const StatOptions& options, const std::string& why) {
  if (!options.Answers().failureInOutput) PrintText(stderr, "twqueuestat: %s\n", why.c_str());
  const Format::WriteFailed writeFailed = FailedWriter(options);
  if (!writeFailed) {
    Abandon();
    return Failed(options, why);
  }
  Out out = RunOutput();
  writeFailed({why, Now(), &options.labels}, out);
  std::string unwritten;
  FinishAndSay(&unwritten);
  return Failed(options, why);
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
      const std::string problem = platform::RegistryProblem();
      *why = !problem.empty() ? "cannot read the server's settings: " + problem
                              : "the server's settings name no connector root "
                                "(HKEY_LOCAL_MACHINE\\SOFTWARE\\Tarnwick\\Tarnwick\\"
                                "CONNECTORS, \"Connector Root Directory\")";
      return;
    }
    *queue = OutboundQueueDirectory(root);
    *form = platform::PathForm::Tool;
  }
  *why = QueueFolderProblem(*queue, *form);
}

// The output the options name, open; false, said, when it cannot be.
bool OpenOutput(const StatOptions& options, std::string* problem) {
  const Format& format = options.Writes();
  if (!options.output.empty() && !OutputToFile(options.output, format.bytesAsWritten, problem)) {
    PrintText(stderr, "twqueuestat: %s\n", problem->c_str());
    SayFailureToMonitoring(*problem);
    return false;
  }
  if (format.bytesAsWritten) UseBinaryOutput();
  OutputOpened(OutputStream(), PendingOutputFile(), OutputPath());
  return true;
}

// A check answers in time, whatever the queue or the output does; other
// runs only when asked to. Armed before the output is opened: a FIFO that
// nobody reads must not hold the run.
void StartRunDeadline(const StatOptions& options) {
  const long long timeout = options.timeout >= 0 ? options.timeout : options.Answers().timeout;
  if (timeout <= 0) return;
  DeadlineAnswer answer;
  answer.inOutputOnly = options.Answers().failureInOutput;
  answer.failureStatus = options.Answers().failureStatus;
  if (options.eventLog) {
    answer.eventOutcome = EventOutcomeOfFailure(options);
    answer.eventText = [&options](const std::string& why) { return EventTextOfFailure(options, why); };
  }
  answer.outputName = options.output.empty() ? "standard output" : options.output;
  if (FailedWriter(options)) {
    const std::int64_t now = Now();
    answer.failedText = [now, &options](const std::string& why) {
      return FailedTextOf(options.Writes(), {why, now, &options.labels});
    };
  }
  StartDeadline(static_cast<unsigned>(timeout), answer);
}

// The whole run, from the options to the last line written.
int Run(int argc, char** argv) {
  StatOptions options;
  int exitStatus = 0;
  if (!ParseStatOptions(argc, argv, &options, &exitStatus)) return exitStatus;
  runOptions = &options;
  const Format& format = options.Writes();
  if (options.watch <= 0) {
    GuardRun();
    StartRunDeadline(options);
  }
  std::string problem;
  if (!OpenOutput(options, &problem)) return Failed(options, problem);

  std::string queue, why;
  platform::PathForm form;
  FindQueue(options, &queue, &form, &why);
  if (!why.empty()) return CannotRead(options, why);

  if (options.watch > 0) return WatchQueue(queue, form, options);

  QueueStats stats;
  ScanHooks hooks = FilteredBy(options.filter);
  hooks.progress = [](std::int64_t read, std::int64_t listed) { return !DeadlinePassed(read, listed); };
  Out out = RunOutput();
  // A list is written as the scan meets the messages, in the queue
  // folder's order; it stops at a file the run had no descriptor to open,
  // so that no line it wrote is one it could not tell.
  std::string folder;
  if (options.list) {
    folder = platform::SystemFolderPath(queue.c_str(), form);
    if (folder.empty()) return CannotRead(options, "cannot find the full path of the queue folder " + queue);
    if (format.listHead) format.listHead(out);
    hooks.counted = [&folder, &format, &out](const SeenMessage& message) {
      format.listLine(message, folder, out);
    };
    hooks.stopWithoutDescriptors = true;
  }
  const auto started = std::chrono::steady_clock::now();
  CollectQueueStats(queue, form, Now(), &stats, hooks);
  const std::string failure = WhyScanFailed(stats);
  if (!failure.empty()) return CannotRead(options, failure);
  if (stats.outcome.end == ScanEnd::Stopped) return CannotRead(options, TimedOut());
  stats.scanSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  WritingOutput();
  const StatView view = MakeView(stats, options.Shape());
  if (view.unseen.memoryRanOut) SayMemoryRanOut();
  int status = 0;
  if (options.list) {
    if (view.unseen.undecided > 0)
      PrintText(stderr,
                "twqueuestat: %llu command files could not be read to tell whether the filters take them; "
                "they are not listed\n",
                static_cast<unsigned long long>(view.unseen.undecided));
  } else {
    format.write(view, out);
  }
  // A check answers with its verdict; a monitoring document says it all;
  // otherwise counts that stop short are written, and said to be short.
  const Answering& answering = options.Answers();
  if (answering.statusIsVerdict)
    status = view.verdict.status;
  else if (!answering.failureInOutput && !view.unseen.Complete())
    status = 1;
  std::string unwritten;
  if (!FinishAndSay(&unwritten)) return Failed(options, unwritten);
  if (options.eventLog && answering.judges)
    LogRunOutcome(OutcomeOfCheck(view.verdict.status), CheckStatusLine(view));
  else if (options.eventLog && !view.unseen.Complete())
    LogRunOutcome(RunOutcome::Failure, "twqueuestat: memory ran out; the counts are incomplete");
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  platform::PrepareProcess();
  // Memory can run out after the scan too: while the rows are ordered or
  // written. What went out is then no whole output, and the status says so.
  try {
    // On Windows the wide command line, as UTF-8: a path outside the ANSI
    // code page arrives whole.
    std::vector<std::string> arguments = platform::ProgramArguments(argc, argv);
    std::vector<char*> pointers;
    for (std::string& argument : arguments) pointers.push_back(argument.data());
    pointers.push_back(nullptr);
    return Run(static_cast<int>(arguments.size()), pointers.data());
  } catch (const std::bad_alloc&) {
    std::fflush(stdout);
    Abandon();
    PrintText(stderr, "twqueuestat: memory ran out; the output is incomplete\n");
    SayFailureToMonitoring("memory ran out; the output is incomplete");
    return runOptions ? Failed(*runOptions, "memory ran out; the output is incomplete") : 1;
  }
}
