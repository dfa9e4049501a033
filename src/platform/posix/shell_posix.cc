// The temporary folder and the hand-over to the browser.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/platform.h"
#include "platform/posix/retry_after_signal.h"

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

namespace {

// What posix_spawn needs set up for the viewer, undone on every way out.
struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  bool actionsMade = false;
  bool attributesMade = false;
  ~SpawnSetup() {
    if (attributesMade) posix_spawnattr_destroy(&attributes);
    if (actionsMade) posix_spawn_file_actions_destroy(&actions);
  }
};

// Standard output and error on /dev/null, and the signals the tool ignores
// back at their defaults. False when any of it cannot be arranged: the
// viewer would then start in surroundings it does not expect.
bool Prepare(SpawnSetup* setup) {
  if (posix_spawn_file_actions_init(&setup->actions) != 0) return false;
  setup->actionsMade = true;
  if (posix_spawnattr_init(&setup->attributes) != 0) return false;
  setup->attributesMade = true;
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGXFSZ);
  return posix_spawn_file_actions_addopen(&setup->actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0) == 0 &&
         posix_spawn_file_actions_addopen(&setup->actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0) == 0 &&
         posix_spawnattr_setsigdefault(&setup->attributes, &defaults) == 0 &&
         posix_spawnattr_setflags(&setup->attributes, POSIX_SPAWN_SETSIGDEF) == 0;
}

}  // namespace

bool OpenInViewer(const char* path) {
  // The viewer's own chatter must not mix with the tool's console lines or
  // its one warning: the exit status says all the tool needs to know. What
  // the tool ignores for itself, the viewer gets back as it should be.
  std::fflush(stdout);
  SpawnSetup setup;
  if (!Prepare(&setup)) return false;
  char program[] = "xdg-open";
  char* argv[] = {program, const_cast<char*>(path), nullptr};
  pid_t child;
  if (posix_spawnp(&child, program, &setup.actions, &setup.attributes, argv, environ) != 0) return false;
  int status;
  if (RetryAfterSignal([&] { return waitpid(child, &status, 0); }) < 0) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void ShowWarning(const char* caption, const char* text) {
  std::fflush(stdout);
  std::fprintf(stderr, "%s: %s\n", caption, text);
}

}  // namespace platform
