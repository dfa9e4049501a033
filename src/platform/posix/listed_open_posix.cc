#include "platform/posix/listed_open_posix.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/ascii.h"

namespace platform {

OpenResult ResultOfError(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR: return OpenResult::Gone;
    case ELOOP: return OpenResult::NotAFile;  // links that lead round in a circle
    case EACCES:
    case EPERM: return OpenResult::Denied;
    case EAGAIN:  // O_NONBLOCK meeting another program's lease
    case ETXTBSY: return OpenResult::Busy;
    default: return OpenResult::OtherError;
  }
}

std::string ErrorText(int error) {
  if (error == EACCES || error == EPERM) return "permission denied";
  return ascii::InSentence(std::strerror(error));
}

ReadStatus ReadBounded(int fd, char* into, std::size_t room, std::uint64_t* unread, std::size_t* got) {
  *got = 0;
  if (*unread < room) room = static_cast<std::size_t>(*unread);
  if (room == 0) return ReadStatus::End;
  for (;;) {
    const ssize_t count = read(fd, into, room);
    if (count > 0) {
      *unread -= static_cast<std::uint64_t>(count);
      *got = static_cast<std::size_t>(count);
      return ReadStatus::Data;
    }
    if (count == 0) {
      *unread = 0;
      return ReadStatus::End;
    }
    if (errno != EINTR) {
      *unread = 0;
      return ReadStatus::Failed;
    }
  }
}

OpenResult TypeBeforeOpen(int directoryFd, const char* name, unsigned char type) {
  switch (type) {
    case DT_REG: return OpenResult::Okay;
    case DT_LNK:
    case DT_UNKNOWN: break;
    default: return OpenResult::NotAFile;  // a device, FIFO, socket or directory
  }
  struct stat info;
  if (fstatat(directoryFd, name, &info, 0) != 0) {
    const int error = errno;
    // The name is still there but leads nowhere: a dangling link.
    if ((error == ENOENT || error == ENOTDIR) && fstatat(directoryFd, name, &info, AT_SYMLINK_NOFOLLOW) == 0)
      return OpenResult::NotAFile;
    return ResultOfError(error);
  }
  return S_ISREG(info.st_mode) ? OpenResult::Okay : OpenResult::NotAFile;
}

OpenResult CheckOpened(int fd, std::uint64_t* size, FileTime* writeTime) {
  struct stat info;
  if (fstat(fd, &info) != 0) return ResultOfError(errno);
  if (!S_ISREG(info.st_mode)) return OpenResult::NotAFile;
  *size = info.st_size > 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
  *writeTime = {true, static_cast<std::int64_t>(info.st_mtime)};
  return OpenResult::Okay;
}

}  // namespace platform

namespace platform {

OpenResult OpenOrdinarily(int directoryFd, const char* name, unsigned char type, OpenedFile* opened,
                          bool* outOfDescriptors) {
  *outOfDescriptors = false;
  const OpenResult before = TypeBeforeOpen(directoryFd, name, type);
  if (before != OpenResult::Okay) return before;
  const int fd = openat(directoryFd, name, kListedOpenFlags);
  if (fd < 0) {
    const int error = errno;
    *outOfDescriptors = error == EMFILE || error == ENFILE;
    return ResultOfError(error);
  }
  const OpenResult after = CheckOpened(fd, &opened->size, &opened->writeTime);
  if (after != OpenResult::Okay) {
    close(fd);
    return after;
  }
  opened->fd = fd;
  return OpenResult::Okay;
}

}  // namespace platform
