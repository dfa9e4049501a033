// Preloaded into the tool (LD_PRELOAD) to make its surroundings misbehave
// the way a busy server and odd file systems do, and to tell what it did:
//
//   TWQ_SHIM_READ_PIECE=N     every read() returns at most N bytes, as
//                             /proc files and FUSE with direct I/O do;
//   TWQ_SHIM_REMOVE_EVERY=N   once a directory listing has reached its end,
//                             every Nth "*.MAI" name it gave is deleted, as
//                             delivery does while the tool reads;
//   TWQ_SHIM_LOG=FILE         a line "list" is appended for every directory
//                             the tool opens for listing;
//   TWQ_SHIM_FAIL_MAI_READS=1 every read() of a file whose name ends in
//                             ".MAI" fails with EIO, as a failing disk does;
//   TWQ_SHIM_STALL_MAI_READS=N every such read() first waits N seconds, as
//                             one from a network share that went away does;
//   TWQ_SHIM_FAIL_LISTING=1   a listing that has named a "*.MAI" entry ends
//                             there with EIO, as one of a failing disk does.
//
// Test support only: it is never part of the tool.
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

template <typename Function>
Function Next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

long Setting(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::atol(value) : 0;
}

void Log(const char* line) {
  const char* path = std::getenv("TWQ_SHIM_LOG");
  if (!path) return;
  const int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return;
  const ssize_t ignored = write(fd, line, std::strlen(line));
  (void)ignored;
  close(fd);
}

bool EndsInMai(const char* name) {
  const std::size_t length = std::strlen(name);
  return length >= 4 && strcasecmp(name + length - 4, ".mai") == 0;
}

std::vector<std::string>& Seen() {
  static std::vector<std::string> names;
  return names;
}
bool removed = false;

// At the end of the first listing that named command files, delete every
// Nth of them: the tool has its list, the files are gone.
template <typename Entry>
Entry* AfterReaddir(DIR* directory, Entry* entry) {
  static bool namedOne = false;
  if (Setting("TWQ_SHIM_FAIL_LISTING") > 0) {
    if (namedOne) {
      errno = EIO;
      return nullptr;
    }
    if (entry && EndsInMai(entry->d_name)) namedOne = true;
  }
  const long every = Setting("TWQ_SHIM_REMOVE_EVERY");
  if (every <= 0 || removed) return entry;
  if (entry) {
    if (EndsInMai(entry->d_name)) Seen().push_back(entry->d_name);
    return entry;
  }
  if (Seen().empty()) return entry;
  removed = true;
  for (std::size_t i = 0; i < Seen().size(); i += static_cast<std::size_t>(every))
    unlinkat(dirfd(directory), Seen()[i].c_str(), 0);
  Seen().clear();
  return entry;
}

}  // namespace

extern "C" {

ssize_t read(int fd, void* buffer, size_t count) {
  static auto real = Next<ssize_t (*)(int, void*, size_t)>("read");
  if (Setting("TWQ_SHIM_FAIL_MAI_READS") > 0 || Setting("TWQ_SHIM_STALL_MAI_READS") > 0) {
    char link[64];
    char path[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t length = readlink(link, path, sizeof path - 1);
    if (length > 0) {
      path[length] = '\0';
      if (EndsInMai(path) && Setting("TWQ_SHIM_STALL_MAI_READS") > 0)
        sleep(static_cast<unsigned>(Setting("TWQ_SHIM_STALL_MAI_READS")));
      if (EndsInMai(path) && Setting("TWQ_SHIM_FAIL_MAI_READS") > 0) {
        errno = EIO;
        return -1;
      }
    }
  }
  const long piece = Setting("TWQ_SHIM_READ_PIECE");
  if (piece > 0 && count > static_cast<size_t>(piece)) count = static_cast<size_t>(piece);
  return real(fd, buffer, count);
}

DIR* opendir(const char* name) {
  static auto real = Next<DIR* (*)(const char*)>("opendir");
  Log("list\n");
  return real(name);
}

DIR* fdopendir(int fd) {
  static auto real = Next<DIR* (*)(int)>("fdopendir");
  Log("list\n");
  return real(fd);
}

struct dirent* readdir(DIR* directory) {
  static auto real = Next<struct dirent* (*)(DIR*)>("readdir");
  return AfterReaddir(directory, real(directory));
}

struct dirent64* readdir64(DIR* directory) {
  static auto real = Next<struct dirent64* (*)(DIR*)>("readdir64");
  return AfterReaddir(directory, real(directory));
}

}  // extern "C"
