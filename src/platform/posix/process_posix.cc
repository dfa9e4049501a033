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

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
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
  // The handler arms a second alarm for its own writes, which must reach
  // it while it runs; an interruption waits until it is done.
  action.sa_flags = SA_NODEFER;
  sigemptyset(&action.sa_mask);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&action.sa_mask, signal);
  if (sigaction(SIGALRM, &action, nullptr) != 0) return false;
  alarm(seconds);
  return true;
}

namespace {

bool WriteAll(int fd, const char* text, std::size_t length) {
  while (length > 0) {
    const ssize_t written = RetryAfterSignal([=] { return write(fd, text, length); });
    if (written <= 0) return false;
    text += written;
    length -= static_cast<std::size_t>(written);
  }
  return true;
}

void (*interruptCleanUp)() = nullptr;

void OnInterrupt(int signal) {
  if (interruptCleanUp) interruptCleanUp();
  // Ended by the signal, as without the handler: a parent sees why.
  struct sigaction action = {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(signal);
  _exit(128 + signal);
}

}  // namespace

void WriteNow(std::FILE* stream, const char* text, std::size_t length) {
  WriteAll(fileno(stream), text, length);
}

bool ReplaceNow(const char* newPath, const char* path, const char* text, std::size_t length) {
  // The run is held in this handler: nothing else writes the new file.
  const int fd = RetryAfterSignal([=] { return open(newPath, O_WRONLY | O_TRUNC | O_CLOEXEC); });
  if (fd < 0) return false;
  const bool whole = WriteAll(fd, text, length);
  return close(fd) == 0 && whole && rename(newPath, path) == 0;
}

void EndOnInterrupt(void (*cleanUp)()) {
  interruptCleanUp = cleanUp;
  struct sigaction action = {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&action.sa_mask, signal);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    // A signal the parent had ignored (a run started with nohup) stays so.
    struct sigaction was = {};
    if (sigaction(signal, nullptr, &was) == 0 && was.sa_handler == SIG_IGN) continue;
    sigaction(signal, &action, nullptr);
  }
}

void ExitNow(int status) { _exit(status); }

}  // namespace platform
