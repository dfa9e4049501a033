#include "platform/posix/listed_open_posix.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/listing_posix.h"

namespace platform {

OpenResult ResultOfError(int error) {
  return error == ENOENT || error == ENOTDIR ? OpenResult::Gone : OpenResult::OtherError;
}

std::size_t ReadBounded(int fd, char* into, std::size_t room, std::uint64_t* unread) {
  if (*unread < room) room = static_cast<std::size_t>(*unread);
  while (room > 0) {
    const ssize_t got = read(fd, into, room);
    if (got > 0) {
      *unread -= static_cast<std::uint64_t>(got);
      return static_cast<std::size_t>(got);
    }
    if (got == 0 || errno != EINTR) break;
  }
  *unread = 0;
  return 0;
}

OpenResult TypeBeforeOpen(const Listing* listing, const char* name, unsigned char type) {
  switch (type) {
    case DT_REG: return OpenResult::Okay;
    case DT_LNK:
    case DT_UNKNOWN: break;
    default: return OpenResult::NotAFile;  // a device, FIFO, socket or directory
  }
  struct stat info;
  if (fstatat(listing->directoryFd, name, &info, 0) != 0) return ResultOfError(errno);
  return S_ISREG(info.st_mode) ? OpenResult::Okay : OpenResult::NotAFile;
}

OpenResult CheckOpened(int fd, std::uint64_t* size, std::int64_t* writeTime) {
  struct stat info;
  if (fstat(fd, &info) != 0) return OpenResult::OtherError;
  if (!S_ISREG(info.st_mode)) return OpenResult::NotAFile;
  *size = info.st_size > 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
  *writeTime = static_cast<std::int64_t>(info.st_mtime);
  return OpenResult::Okay;
}

}  // namespace platform
