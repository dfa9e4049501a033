// The temporary folder, the report file and the hand-over to the browser.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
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
  return path;
}

// The report lives in a shared folder under a fixed name, so whatever stands
// at that name is distrusted: a link is not followed, and only a regular
// file of our own with no other name is reused.
std::FILE* CreateReportFile(const char* path) {
  const int fd = open(path, O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
  if (fd < 0) return nullptr;
  struct stat info;
  const bool ours = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == geteuid() &&
                    info.st_nlink == 1;
  if (!ours || ftruncate(fd, 0) != 0 || fchmod(fd, 0600) != 0) {
    close(fd);
    return nullptr;
  }
  std::FILE* stream = fdopen(fd, "w");
  if (!stream) close(fd);
  return stream;
}

bool OpenInViewer(const char* path) {
  // The viewer's own chatter must not mix with the tool's console lines or
  // its one warning: the exit status says all the tool needs to know.
  std::fflush(stdout);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  char program[] = "xdg-open";
  char* argv[] = {program, const_cast<char*>(path), nullptr};
  pid_t child;
  const int started = posix_spawnp(&child, program, &actions, nullptr, argv, environ);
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
