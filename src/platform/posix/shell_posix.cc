// The temporary folder and the hand-over to the browser.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/platform.h"

extern char** environ;

namespace platform {

std::string TemporaryFolder() {
  const char* folder = std::getenv("TMPDIR");
  std::string path = folder && *folder ? folder : "/tmp";
  if (path.back() != '/') path.push_back('/');
  // The report path goes to the viewer as an argument: absolute, it can
  // neither read as an option nor depend on where the viewer starts.
  if (path.front() != '/') {
    char here[4096];
    if (getcwd(here, sizeof here) && here[0] == '/') {
      std::string absolute = here;
      if (absolute.back() != '/') absolute.push_back('/');
      path = absolute + path;
    } else {
      path = "./" + path;
    }
  }
  return path;
}

bool OpenInViewer(const char* path) {
  // The viewer's own chatter must not mix with the tool's console lines or
  // its one warning: the exit status says all the tool needs to know.
  std::fflush(stdout);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  // What the tool ignores for itself, the viewer gets back as it should be.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGXFSZ);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  char program[] = "xdg-open";
  char* argv[] = {program, const_cast<char*>(path), nullptr};
  pid_t child;
  const int started = posix_spawnp(&child, program, &actions, &attributes, argv, environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (started != 0) return false;
  int status;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void ShowWarning(const char* caption, const char* text) {
  std::fflush(stdout);
  std::fprintf(stderr, "%s: %s\n", caption, text);
}

}  // namespace platform
