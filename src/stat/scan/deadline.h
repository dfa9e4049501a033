// A monitoring check must answer in time, or a monitoring system shows a
// timeout of its own and nothing more. twqueuestat looks at the clock
// between command files; a backstop a second later ends the run wherever it
// is (a read blocked on a dead network share), with the same answer.
#pragma once

#include <cstdint>
#include <string>

// What the backstop leaves behind when it ends the run.
struct DeadlineOutput {
  std::string newFile;     // the new output file being written; empty: standard output
  std::string path;        // where it goes once whole
  std::string failedScan;  // the output's text for a failed scan; empty: none (the new file is removed)
};

// Starts the deadline, `seconds` from now. `check`: the answer is the
// check's UNKNOWN line on standard output; otherwise a message on standard
// error, and the output's text for a failed scan put in place (a collector
// reads scan_success 0, never the last scan's numbers).
void StartDeadline(unsigned seconds, bool check, const DeadlineOutput& output);

// Between files: notes the progress and tells whether the deadline has
// passed. Always false without a deadline.
bool DeadlinePassed(std::int64_t read, std::int64_t listed);

// The answer: "timed out after N s (K of M command files read)".
std::string TimedOut();
