// A new file beside the report, and putting it in place. The temporary
// folder is shared, so nothing that stands there is trusted or written
// through: the new file is created exclusively (which never follows a
// link), and the rename replaces a link, a hard link or a stale report
// rather than writing into it. In a sticky folder another user's report
// cannot be replaced, and the rename says so.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/platform.h"
#include "platform/posix/listed_open_posix.h"

namespace platform {

namespace {

// A folder entry's name holds at most 255 bytes on the file systems the
// tool meets; the new file's name keeps what of path's own name leaves room
// for the suffix, so any name that can be written can be replaced.
constexpr std::size_t kMostNameBytes = 255;
constexpr char kSuffix[] = ".XXXXXX";

std::string NameBeside(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  const std::size_t most = kMostNameBytes - (sizeof kSuffix - 1);
  std::string name = path;
  if (path.size() - nameStart > most) name.resize(nameStart + most);
  return name + kSuffix;
}

}  // namespace

std::FILE* CreateFileBeside(const char* path, std::string* newPath, const NewFileOptions& options) {
  *newPath = NameBeside(path);
  // Mode 0600, O_EXCL.
  const int fd = mkostemp(&(*newPath)[0], O_CLOEXEC);
  if (fd < 0) return nullptr;
  if (!options.ownerOnly) {
    // For others to read (a collector running as its own user): the mode
    // and group of the file it replaces, where the user may set them;
    // otherwise what the umask allows of 0666, as any file the user makes.
    struct stat old;
    mode_t mode = 0;
    if (lstat(path, &old) == 0 && S_ISREG(old.st_mode)) {
      mode = old.st_mode & 0777;
      if (fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0) mode &= ~static_cast<mode_t>(070);
    } else {
      const mode_t mask = umask(0);
      umask(mask);
      mode = 0666 & ~mask;
    }
    if (fchmod(fd, mode) != 0) {
      close(fd);
      unlink(newPath->c_str());
      return nullptr;
    }
  }
  std::FILE* stream = fdopen(fd, "w");
  if (!stream) {
    close(fd);
    unlink(newPath->c_str());
  }
  return stream;
}

bool RenameOver(const char* from, const char* to) { return std::rename(from, to) == 0; }

bool RenameOverWhenFree(const char* from, const char* to) { return RenameOver(from, to); }

void RemoveFile(const char* path) { unlink(path); }

std::string LastFailure() { return ErrorText(errno); }

std::string WriteFailureText(std::FILE*, int error) { return ErrorText(error); }

OutputTarget OutputTargetOf(const char* path, std::string* what) {
  struct stat info;
  // Through any links: a link to a device is the device; a link that
  // leads nowhere is replaced.
  if (stat(path, &info) != 0) return OutputTarget::Replaceable;
  if (S_ISREG(info.st_mode)) return OutputTarget::Replaceable;
  if (S_ISCHR(info.st_mode) || S_ISFIFO(info.st_mode)) return OutputTarget::Stream;
  *what = S_ISDIR(info.st_mode) ? "a directory" : S_ISBLK(info.st_mode) ? "a block device" : "a socket";
  return OutputTarget::Refused;
}

std::FILE* OpenOutputStream(const char* path, bool) {
  // Written into as it is: a FIFO waits for its reader, as with ">".
  const int fd = open(path, O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  std::FILE* stream = fdopen(fd, "w");
  if (!stream) close(fd);
  return stream;
}

}  // namespace platform
