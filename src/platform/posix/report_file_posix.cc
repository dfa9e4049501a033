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

#include <cstdio>
#include <string>

#include "platform/platform.h"

namespace platform {

std::FILE* CreateFileBeside(const char* path, std::string* newPath, const NewFileOptions& options) {
  *newPath = std::string(path) + ".XXXXXX";
  // Mode 0600, O_EXCL.
  const int fd = mkostemp(&(*newPath)[0], O_CLOEXEC);
  if (fd < 0) return nullptr;
  if (!options.ownerOnly) {
    // For others to read (a collector running as its own user): what the
    // umask allows of 0666, as any file the user makes.
    const mode_t mask = umask(0);
    umask(mask);
    if (fchmod(fd, 0666 & ~mask) != 0) {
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

void RemoveFile(const char* path) { unlink(path); }

}  // namespace platform
