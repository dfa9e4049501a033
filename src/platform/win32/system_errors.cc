/*
 * Turns failure codes from the C runtime and from Windows into the layer's result kinds and into
 * message text. ListingResultOf and OpenResultOf look at the system code first and fall back to
 * errno only when that code is in none of their cases. SystemErrorText gives short phrases for a
 * few codes and the bare number otherwise. The functions keep no state, so they can be called in
 * any order.
 */
#include "platform/win32/system_errors.h"

#include <windows.h>

#include <cerrno>

namespace platform {

ListingResult ListingResultOf(int error, unsigned long systemError) {
  switch (systemError) {
    case ERROR_ACCESS_DENIED: return ListingResult::Unreadable;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_NO_MORE_FILES:
    case ERROR_INVALID_NAME:
    case ERROR_DIRECTORY: return ListingResult::NoMatch;
    default: break;
  }
  // Reached only for an unlisted system code; the wide search passes errno as 0, so there such a
  // code always means Unreadable.
  return error == ENOENT ? ListingResult::NoMatch : ListingResult::Unreadable;
}

OpenResult OpenResultOf(int error, unsigned long systemError) {
  switch (systemError) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return OpenResult::Gone;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return OpenResult::Busy;
    case ERROR_ACCESS_DENIED: return OpenResult::Denied;
    case ERROR_TOO_MANY_OPEN_FILES: return OpenResult::NoDescriptors;
    default: break;
  }
  if (error == ENOENT) return OpenResult::Gone;
  if (error == EACCES) return OpenResult::Denied;
  if (error == EMFILE || error == ENFILE) return OpenResult::NoDescriptors;
  return OpenResult::OtherError;
}

std::string SystemErrorText(unsigned long systemError) {
  switch (systemError) {
    case ERROR_ACCESS_DENIED: return "permission denied";
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return "in use by another program";
    case ERROR_NOT_READY: return "the device is not ready";
    case ERROR_CRC:
    case ERROR_READ_FAULT: return "input/output error";
    // Any other code, zero included, shows as its number: 87 gives "Windows error 87".
    default: return "Windows error " + std::to_string(systemError);
  }
}

}  // namespace platform
