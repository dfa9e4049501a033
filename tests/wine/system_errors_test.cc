// The Windows build's reading of system errors, run under Wine: every
// error is put to it, also those Wine cannot make happen (a folder the user
// may not list, a lock). Prints "N passed, N failed"; exits 1 on a failure.
#include <cerrno>
#include <cstdio>

#include "platform/win32/system_errors.h"

namespace {

// Windows error codes, by number: the test reads no system header.
constexpr unsigned long kFileNotFound = 2, kPathNotFound = 3, kAccessDenied = 5, kNotReady = 21,
                        kSharingViolation = 32, kLockViolation = 33, kNoMoreFiles = 18, kInvalidName = 123,
                        kDirectory = 267, kTooManyOpenFiles = 4, kSuccess = 0;

int passed = 0;
int failed = 0;

template <typename Value>
void Expect(const char* what, Value got, Value wanted) {
  if (got == wanted) {
    ++passed;
  } else {
    ++failed;
    std::printf("FAIL %s\n", what);
  }
}

}  // namespace

int main() {
  using platform::ListingResult;
  using platform::OpenResult;
  const struct {
    const char* what;
    int error;
    unsigned long systemError;
    ListingResult result;
  } listings[] = {
      {"no such folder", ENOENT, kPathNotFound, ListingResult::NoMatch},
      {"nothing matches", ENOENT, kFileNotFound, ListingResult::NoMatch},
      {"nothing more", ENOENT, kNoMoreFiles, ListingResult::NoMatch},
      {"a name Windows cannot take", EINVAL, kInvalidName, ListingResult::NoMatch},
      {"a file where the folder should be", EINVAL, kDirectory, ListingResult::NoMatch},
      {"a folder that may not be listed", EINVAL, kAccessDenied, ListingResult::Unreadable},
      {"denied, as the runtime says it", EACCES, kSuccess, ListingResult::Unreadable},
      {"a device that is not ready", EINVAL, kNotReady, ListingResult::Unreadable},
  };
  for (const auto& c : listings) Expect(c.what, platform::ListingResultOf(c.error, c.systemError), c.result);
  const struct {
    const char* what;
    int error;
    unsigned long systemError;
    OpenResult result;
  } opens[] = {
      {"delivered since the listing", ENOENT, kFileNotFound, OpenResult::Gone},
      {"its folder gone too", ENOENT, kPathNotFound, OpenResult::Gone},
      {"held without sharing", EACCES, kSharingViolation, OpenResult::Busy},
      {"locked", EACCES, kLockViolation, OpenResult::Busy},
      {"not this user's to read", EACCES, kAccessDenied, OpenResult::Denied},
      {"a device that is not ready", EIO, kNotReady, OpenResult::OtherError},
      // The process's own limit, never the file's.
      {"no descriptor left", EMFILE, kSuccess, OpenResult::NoDescriptors},
      {"no handle left", EMFILE, kTooManyOpenFiles, OpenResult::NoDescriptors},
  };
  for (const auto& c : opens) Expect(c.what, platform::OpenResultOf(c.error, c.systemError), c.result);
  Expect("words for a refusal", platform::SystemErrorText(kAccessDenied), std::string("permission denied"));
  Expect("words for a lock", platform::SystemErrorText(kSharingViolation),
         std::string("in use by another program"));
  std::printf("%d passed, %d failed\n", passed, failed);
  return failed == 0 ? 0 : 1;
}
