// --event-log: each run leaves one event in the system's log (the Windows
// Application log, syslog on Linux), so that a run scheduled where nobody
// watches its console is seen: a check's verdict with its status line,
// every time; any other run's failure, with why. Writing the event never
// changes the verdict or the exit status.
#pragma once

#include <string>

#include "platform/platform.h"

// What the event says of the run, each with an event ID of its own.
enum class RunOutcome { Ok, Warning, Critical, Unknown, Failure };

// The event source's name, as the README registers it.
constexpr char kEventSource[] = "twqueuestat";

// The fixed event ID of an outcome: 1000 OK, 1001 WARNING, 1002 CRITICAL,
// 1003 UNKNOWN, 1004 a failed run that is no check.
unsigned EventIdOf(RunOutcome outcome);

// The event type (Windows) or priority (syslog) of an outcome: OK
// information; WARNING and UNKNOWN warnings; CRITICAL and a failure errors.
platform::EventSeverity SeverityOf(RunOutcome outcome);

// The outcome of a check's status (0 OK ... 3 UNKNOWN).
RunOutcome OutcomeOfCheck(int status);

// Writes the event; a failure to write it is said on standard error and
// changes nothing else.
void LogRunOutcome(RunOutcome outcome, const std::string& text);
