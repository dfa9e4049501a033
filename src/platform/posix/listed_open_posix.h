// How a listed command file is opened, whether one at a time or read
// ahead: the listed name exactly, relative to the listed directory; only a
// regular file (or a link to one) is ever opened, and opening never blocks.
#pragma once

#include <fcntl.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace platform {

constexpr int kListedOpenFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

// Before the open: `type` is what the directory gave the entry (d_type,
// what lstat says); a link, or an entry whose type the file system did not
// give (DT_UNKNOWN), is looked up following links. Okay: the name may be
// opened. A link that leads nowhere is not a file; a name no longer there
// is gone.
OpenResult TypeBeforeOpen(int directoryFd, const char* name, unsigned char type);

// After the open: still a regular file (the name may have been replaced
// in between), its size now, which bounds the reading, and its times.
OpenResult CheckOpened(int fd, std::uint64_t* size, FileFacts* facts);

// The times of `name` in the directory, without opening it: the file a
// link leads to, or the link itself when it leads nowhere.
FileFacts FactsOfName(int directoryFd, const char* name);

// What a failed open of a listed name means for the scan.
OpenResult ResultOfError(int error);

// A listed file opened the ordinary way, one at a time.
struct OpenedFile {
  int fd = -1;
  std::uint64_t size = 0;  // at the open: the reading stops there
  FileFacts facts;
};

// Opens `name` in the listed directory: its type looked at first (`type`
// from the listing, DT_UNKNOWN when not known), opened without blocking,
// looked at again. *outOfDescriptors tells a process that has no
// descriptor left, which someone holding some can mend.
OpenResult OpenOrdinarily(int directoryFd, const char* name, unsigned char type, OpenedFile* opened,
                          bool* outOfDescriptors);

// A system error in the words of a message: "permission denied".
std::string ErrorText(int error);

enum class ReadStatus {
  Data,    // *got bytes arrived
  End,     // the end, or the size the file had when opened is reached
  Failed,  // the system could not read on
};

// The next bytes of fd, up to `room` and never more than *unread, the bytes
// left of the size the file had when it was opened. A short read is no end:
// the next call goes on from there.
ReadStatus ReadBounded(int fd, char* into, std::size_t room, std::uint64_t* unread, std::size_t* got);

}  // namespace platform
