// twqueuestat's standard output, checked: a script or a monitoring system
// that reads half a document must learn that it is half.
#pragma once

#include <string>
#include <string_view>

// Writes text to standard output; a failure is kept for FinishOutput.
void Emit(std::string_view text);

// Flushes and closes standard output. True when every byte went out;
// otherwise *reason says why, in words ("no space left on device").
bool FinishOutput(std::string* reason);
