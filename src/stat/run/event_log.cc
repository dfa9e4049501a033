/*
 * Maps a run's outcome to the event ID and severity the system log takes, and writes the event
 * with them. When the write fails, it says so on standard error and does nothing more.
 */
#include "stat/run/event_log.h"

#include <cstdio>

#include "platform/platform.h"
#include "report/console_text.h"

platform::EventSeverity SeverityOf(RunOutcome outcome) {
  switch (outcome) {
    case RunOutcome::Ok: return platform::EventSeverity::Information;
    case RunOutcome::Warning:
    case RunOutcome::Unknown: return platform::EventSeverity::Warning;
    case RunOutcome::Critical:
    case RunOutcome::Failure: return platform::EventSeverity::Error;
  }
  // Reached only by a value outside the enumeration, which is then logged as an error.
  return platform::EventSeverity::Error;
}

// IDs follow the enumeration's order, so Failure, the fifth, gives 1004.
unsigned EventIdOf(RunOutcome outcome) { return 1000 + static_cast<unsigned>(outcome); }

RunOutcome OutcomeOfCheck(int status) {
  switch (status) {
    case 0: return RunOutcome::Ok;
    case 1: return RunOutcome::Warning;
    case 2: return RunOutcome::Critical;
    default: return RunOutcome::Unknown;
  }
}

void LogRunOutcome(RunOutcome outcome, const std::string& text) {
  if (!platform::WriteSystemLog(kEventSource, EventIdOf(outcome), SeverityOf(outcome), text.c_str()))
    PrintText(stderr, "twqueuestat: could not write the event to the system's log\n");
}
