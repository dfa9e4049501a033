/*
 * Opens names from a directory listing relative to the directory's descriptor, maps system errors
 * to scan results, and reads each file only up to the size it had when opened. OpenOrdinarily
 * checks the listed type with TypeBeforeOpen, opens without blocking, then has CheckOpened confirm
 * through statx that the opened descriptor is a regular file and record its size and times. That
 * size later serves as ReadBounded's *unread, which counts down with each read. FactsOfName gets
 * the same times without opening.
 */
#include "platform/posix/listed_open_posix.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/ascii.h"
#include "platform/posix/retry_after_signal.h"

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
    case EMFILE:
    case ENFILE: return OpenResult::NoDescriptors;
    default: return OpenResult::OtherError;
  }
}

// EACCES and EPERM share one text, so the message does not depend on which of the two the system
// chose.
std::string ErrorText(int error) {
  if (error == EACCES || error == EPERM) return "permission denied";
  return ascii::InSentence(std::strerror(error));
}

ReadStatus ReadBounded(int fd, char* into, std::size_t room, std::uint64_t* unread, std::size_t* got) {
  *got = 0;
  // Example: room 65536 with 100 bytes unread reads at most 100; with 0 unread it returns End
  // without reading, so bytes added after the open are never read.
  if (*unread < room) room = static_cast<std::size_t>(*unread);
  if (room == 0) return ReadStatus::End;
  const ssize_t count = RetryAfterSignal([=] { return read(fd, into, room); });
  if (count > 0) {
    *unread -= static_cast<std::uint64_t>(count);
    *got = static_cast<std::size_t>(count);
    return ReadStatus::Data;
  }
  *unread = 0;
  return count == 0 ? ReadStatus::End : ReadStatus::Failed;
}

OpenResult TypeBeforeOpen(int directoryFd, const char* name, unsigned char type) {
  switch (type) {
    case DT_REG: return OpenResult::Okay;
    case DT_LNK:
    case DT_UNKNOWN: break;
    default: return OpenResult::NotAFile;  // a device, FIFO, socket or directory
  }
  struct stat info;
  // Flags 0 follow links, so a link to a regular file is Okay and a link to anything else is
  // NotAFile.
  if (fstatat(directoryFd, name, &info, 0) != 0) {
    const int error = errno;
    // The name is still there but leads nowhere: a dangling link.
    if ((error == ENOENT || error == ENOTDIR) && fstatat(directoryFd, name, &info, AT_SYMLINK_NOFOLLOW) == 0)
      return OpenResult::NotAFile;
    return ResultOfError(error);
  }
  return S_ISREG(info.st_mode) ? OpenResult::Okay : OpenResult::NotAFile;
}

namespace {

// What statx tells of a file, as the scan wants it. False with errno set
// when it tells nothing.
bool Look(int directoryFd, const char* name, int flags, unsigned* mode, std::uint64_t* size,
          FileFacts* facts) {
  struct statx info;
  if (statx(directoryFd, name, flags | AT_STATX_SYNC_AS_STAT,
            STATX_TYPE | STATX_SIZE | STATX_MTIME | STATX_BTIME, &info) != 0)
    return false;
  *mode = info.stx_mode;
  *size = info.stx_size;
  facts->size = static_cast<std::int64_t>(info.stx_size);
  facts->written = {true, static_cast<std::int64_t>(info.stx_mtime.tv_sec)};
  // Where the file system keeps no birth time, there is none to give.
  facts->created = (info.stx_mask & STATX_BTIME)
                       ? FileTime{true, static_cast<std::int64_t>(info.stx_btime.tv_sec)}
                       : FileTime{};
  return true;
}

}  // namespace

OpenResult CheckOpened(int fd, std::uint64_t* size, FileFacts* facts) {
  unsigned mode = 0;
  // The empty name with AT_EMPTY_PATH describes the descriptor itself, the file actually opened,
  // not whatever the name leads to now.
  if (!Look(fd, "", AT_EMPTY_PATH, &mode, size, facts)) return ResultOfError(errno);
  if (!S_ISREG(mode)) return OpenResult::NotAFile;
  return OpenResult::Okay;
}

FileFacts FactsOfName(int directoryFd, const char* name) {
  unsigned mode = 0;
  std::uint64_t size = 0;
  FileFacts facts;
  // Following the link comes first; only when that fails is the link itself described, and when
  // both fail the facts are empty.
  if (!Look(directoryFd, name, 0, &mode, &size, &facts) &&
      !Look(directoryFd, name, AT_SYMLINK_NOFOLLOW, &mode, &size, &facts))
    return {};
  return facts;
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
  const OpenResult after = CheckOpened(fd, &opened->size, &opened->facts);
  if (after != OpenResult::Okay) {
    // Closed here because opened->fd is set only on success, so nobody else would close it.
    close(fd);
    return after;
  }
  opened->fd = fd;
  return OpenResult::Okay;
}

}  // namespace platform
