// A system call that a signal interrupted (the deadline's alarm, a child's
// end) is made again; any other result is the caller's to judge.
#pragma once

#include <cerrno>

namespace platform {

// For calls that fail with -1 and errno.
template <typename Call>
auto RetryAfterSignal(const Call& call) {
  for (;;) {
    const auto result = call();
    if (result != -1 || errno != EINTR) return result;
  }
}

// For io_uring's calls, which return the error negated.
template <typename Call>
auto RetryUringAfterSignal(const Call& call) {
  for (;;) {
    const auto result = call();
    if (result != -EINTR) return result;
  }
}

}  // namespace platform
