// The surroundings an administrator's shell may hand the tool: closed
// standard descriptors, a reader that goes away, a file-size limit,
// SIGCHLD ignored by a parent.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "platform/platform.h"
#include "platform/posix/retry_after_signal.h"

namespace platform {

void PrepareProcess() {
  // A closed 0, 1 or 2 would be taken by the next file opened (the report,
  // say), and console lines would land in it. Opened in order, each takes
  // its own number.
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) close(opened);
  }
  // A reader that went away or a full size limit must not end the run: the
  // failed write is seen like any other.
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
  // Ignored, it would make the viewer's exit status impossible to wait for.
  signal(SIGCHLD, SIG_DFL);
}

void UseBinaryStandardOutput() {}

namespace {

void (*deadlineExpired)() = nullptr;

void OnAlarm(int) {
  if (deadlineExpired) deadlineExpired();
}

}  // namespace

bool ArmDeadline(unsigned seconds, void (*expired)()) {
  deadlineExpired = expired;
  struct sigaction action = {};
  action.sa_handler = OnAlarm;
  sigemptyset(&action.sa_mask);
  if (sigaction(SIGALRM, &action, nullptr) != 0) return false;
  alarm(seconds);
  return true;
}

void WriteNow(bool toError, const char* text, std::size_t length) {
  while (length > 0) {
    const ssize_t written =
        RetryAfterSignal([=] { return write(toError ? STDERR_FILENO : STDOUT_FILENO, text, length); });
    if (written <= 0) return;
    text += written;
    length -= static_cast<std::size_t>(written);
  }
}

bool ReplaceNow(const char* newPath, const char* path, const char* text, std::size_t length) {
  const int fd = RetryAfterSignal([=] { return open(newPath, O_WRONLY | O_TRUNC | O_CLOEXEC); });
  if (fd < 0) return false;
  bool whole = true;
  while (length > 0 && whole) {
    const ssize_t written = RetryAfterSignal([=] { return write(fd, text, length); });
    whole = written > 0;
    if (whole) {
      text += written;
      length -= static_cast<std::size_t>(written);
    }
  }
  whole = close(fd) == 0 && whole;
  return whole && rename(newPath, path) == 0;
}

void ExitNow(int status) { _exit(status); }

}  // namespace platform
