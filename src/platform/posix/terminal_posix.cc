// Text for people, the terminal twqueuestat --watch redraws, and the
// Ctrl-C that ends it.
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"

namespace platform {

namespace {

// Set before the handlers are installed, so a signal that arrives afterwards finds it. While it is
// null, a caught signal does nothing.
void (*interruptHandler)() = nullptr;

void OnInterrupt(int) {
  if (interruptHandler) interruptHandler();
}

}  // namespace

bool WriteText(std::FILE* stream, std::string_view text) {
  // Cleared first, so after a short write errno holds only what this write set, or stays 0.
  errno = 0;
  return std::fwrite(text.data(), 1, text.size(), stream) == text.size();
}

bool OutputIsTerminal() { return isatty(STDOUT_FILENO) == 1; }

bool EnableTerminalSequences() {
  const char* term = std::getenv("TERM");
  return OutputIsTerminal() && term && *term && std::strcmp(term, "dumb") != 0;
}

TerminalWindow TerminalWindowSize() {
  struct winsize size;
  // When output is no terminal, or its size is unknown, the window is empty.
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0) return {};
  return {size.ws_row, size.ws_col};
}

void ClearConsole() {}

void CatchInterrupt(void (*interrupted)()) {
  interruptHandler = interrupted;
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  // sa_flags is zero, so there is no SA_RESTART: a blocking call that one of these signals
  // interrupts fails with EINTR, and the caller sees it.
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);  // the terminal closed: a closed SSH session
}

}  // namespace platform
