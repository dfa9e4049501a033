// The next listed command files, opened and read ahead of the scan through
// io_uring: the kernel keeps many opens and reads in flight for the one
// thread of the tool, which matters most when the queue is not in the page
// cache. The scan still takes the files one by one in the listing's order.
//
// The read-ahead never changes a result. Of what it tries, only "gone" and
// "not a file" are answers; any other failure (no descriptors left, no
// kernel workers, a cancelled or interrupted request) hands the file back
// to the scan, which opens it the ordinary way, and when the kernel keeps
// refusing, the read-ahead stops for the rest of the scan.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"
#include "platform/posix/listed_names.h"

namespace platform {

// One listed file as the read-ahead left it for the scan.
struct Prefetched {
  OpenResult result = OpenResult::OtherError;  // Okay, Gone or NotAFile
  int fd = -1;                                 // open when more is to be read; the taker closes it
  const char* data = nullptr;                  // what was read, from the start of the file
  std::size_t length = 0;
  std::uint64_t unread = 0;  // bytes of the size at open still to read from fd
  FileFacts facts;           // from the statx at the open
};

class ReadAhead {
 public:
  ReadAhead() = default;
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;
  ~ReadAhead() { Stop(); }

  // Starts reading ahead through `names`, entries of the directory open as
  // `directoryFd`; both must outlive the read-ahead. False, and the files
  // are opened one at a time, where io_uring cannot be set up (an old
  // kernel, a seccomp filter, disabled by the administrator) or too few
  // descriptors are free.
  bool Start(int directoryFd, const ListedNames* names);

  bool Active() const { return ring_ != nullptr; }

  // The file at `index`, waited for. Its data stays valid until the file
  // is released. False when the read-ahead does not hold that file (never
  // started, handed back after a failure of the read-ahead's own, or it has
  // stopped): the caller opens it itself.
  bool Take(std::size_t index, Prefetched* taken);

  // The scan is done with the file at `index`: its place takes the next one.
  void Release(std::size_t index);

  // Waits for every request the kernel accepted, closes what they opened,
  // gives up the ring: the descriptors it held are free again.
  void Stop();

  // How many files it has opened and read so far.
  std::size_t FilesRead() const { return filesRead_; }

  struct Ring;  // the io_uring and its slots, while active; its file's own

 private:
  Ring* ring_ = nullptr;
  std::size_t filesRead_ = 0;
};

}  // namespace platform
