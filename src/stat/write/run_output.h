// twqueuestat's output, checked: a script or a monitoring system that reads
// half a document must learn that it is half. It goes to standard output,
// or to a file that is put in place only once it is whole, so that a
// collector reading it never sees half a file.
#pragma once

#include <cstdio>
#include <string>

#include "stat/write/out.h"

// From here on the output goes to `path`, a path of this system: where
// nothing or a regular file stands there, to a new file beside it,
// readable as any file the user makes, which FinishOutput puts in place; a
// device or a pipe (/dev/null, NUL, a FIFO a collector reads) is written
// into, never replaced. `binary`: line ends as written. False, with
// *problem in words, when it cannot be written to (a directory, say).
bool OutputToFile(const std::string& path, bool binary, std::string* problem);

// The new file being written, until it is put in place, and the path it
// goes to; empty otherwise.
const std::string& PendingOutputFile();
const std::string& OutputPath();

// The stream the output goes to: standard output, a device or pipe, or the
// new file.
std::FILE* OutputStream();

// Standard output takes line ends as written (CSV's CR LF).
void UseBinaryOutput();

// The output for writers; a failed write is kept for FinishOutput.
Out RunOutput();

// Sends what was written so far on its way (a watch, scan by scan). False
// once any write has failed; *reason says why, in words.
bool FlushOutput(std::string* reason);

// Nothing is to be written after all: a new file is removed, and what
// stood at its path stays.
void AbandonOutput();

// Flushes and closes the output, and renames a file over its path once
// `mayPutInPlace` (when given) agrees. True when every byte went out and
// is in place; otherwise *reason says why, in words, and a file is left as
// it was. When `mayPutInPlace` refuses, the run is being ended by another
// hand and nothing is touched: false with *reason empty.
bool FinishOutput(std::string* reason, bool (*mayPutInPlace)() = nullptr);

// The line on standard error for an output that could not be written.
void SayOutputFailure(const std::string& reason);
