// What the Windows runtime's and the system's errors mean for the tool,
// kept apart from the calls that give them, so that a test can put every
// error to them, also those Wine cannot produce.
#pragma once

#include <string>

#include "platform/platform.h"

namespace platform {

// _findfirst failed with errno `error` and GetLastError() `systemError`.
// The runtime folds most failures into EINVAL; the system's error still
// tells a folder that cannot be read from one that is not there.
ListingResult ListingResultOf(int error, unsigned long systemError);

// fopen failed with errno `error` and _doserrno `systemError`: a file the
// server holds open without sharing is busy, not unreadable.
OpenResult OpenResultOf(int error, unsigned long systemError);

// A system error in the words of a message: "permission denied".
std::string SystemErrorText(unsigned long systemError);

}  // namespace platform
