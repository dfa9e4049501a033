// A run left unattended must answer in time and leave nothing behind. A
// deadline covers the whole run: opening the output (a FIFO nobody reads),
// the scan (a read blocked on a dead network share) and writing the output
// (a reader that stopped reading). twqueuestat looks at the clock between
// command files; a backstop a second later ends the run wherever it is,
// says what it was waiting for, and puts the format's text for a failed
// scan where the output goes when it can. Ctrl-C, SIGTERM and SIGHUP end a
// run without leaving its half-written new file behind.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "stat/run/event_log.h"

// What the run answers when the deadline ends it.
struct DeadlineAnswer {
  // The failure is answered in the output alone (a monitoring system's:
  // the check's UNKNOWN line, PRTG's error), where it can be put, else on
  // standard output; otherwise a line on standard error too.
  bool inOutputOnly = false;
  int failureStatus = 1;
  // The output's text for a failed scan, given why; null where the format
  // has none (the new file is then removed, an older one stays).
  std::function<std::string(const std::string& why)> failedText;
  std::string outputName;  // the output in words: its path, or "standard output"
  // --event-log: the event's text, given why, and what it says of the run;
  // null: no event.
  std::function<std::string(const std::string& why)> eventText;
  RunOutcome eventOutcome = RunOutcome::Failure;
};

// From here on an interruption removes the new output file, once the
// output is open. Called first, for every run that writes once.
void GuardRun();

// Arms the deadline, `seconds` from now, for a run about to open its
// output. The answer's texts are made here, before it is armed, whatever
// their length.
void StartDeadline(unsigned seconds, const DeadlineAnswer& answer);

// The output is open: `stream` is where it goes (standard output, a device
// or pipe, or `newFile`); `newFile` is put in place at `path` once whole
// (both empty for a stream).
void OutputOpened(std::FILE* stream, const std::string& newFile, const std::string& path);

// The scan is whole; what follows is writing the output.
void WritingOutput();

// Called once the output is written and closed, just before it is put in
// place: true when the run may do so. False when the backstop has ended
// the run meanwhile (on Windows it runs on a thread of its own): the run
// must touch nothing more.
bool MayPutOutputInPlace();

// Whether the backstop or an interruption has taken the run over.
bool RunTakenOver();

// Between files: notes the progress and tells whether the deadline has
// passed. Always false without a deadline.
bool DeadlinePassed(std::int64_t read, std::int64_t listed);

// The answer: "timed out after N s (K of M command files read)".
std::string TimedOut();
