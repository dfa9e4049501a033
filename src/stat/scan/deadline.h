// A monitoring check must answer in time, or a monitoring system shows a
// timeout of its own and nothing more. twqueuestat looks at the clock
// between command files; a backstop a second later ends the run wherever it
// is (a read blocked on a dead network share), with the same answer.
#pragma once

#include <cstdint>
#include <string>

// Starts the deadline, `seconds` from now. `check`: the answer is the
// check's UNKNOWN line on standard output; otherwise a message on standard
// error. `outputFile`: a new file to remove if the backstop ends the run.
void StartDeadline(unsigned seconds, bool check, const std::string& outputFile);

// Between files: notes the progress and tells whether the deadline has
// passed. Always false without a deadline.
bool DeadlinePassed(std::int64_t read, std::int64_t listed);

// The answer: "timed out after N s (K of M command files read)".
std::string TimedOut();
