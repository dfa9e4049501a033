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

namespace platform {

struct Listing;
struct ReadAhead;

// One listed file as the read-ahead left it for the scan.
struct Prefetched {
  OpenResult result = OpenResult::OtherError;  // Okay, Gone or NotAFile
  int fd = -1;                                 // open when more is to be read; the taker closes it
  const char* data = nullptr;                  // what was read, from the start of the file
  std::size_t length = 0;
  std::uint64_t unread = 0;  // bytes of the size at open still to read from fd
  FileTime writeTime;        // from the fstat at the open
};

// Starts reading ahead through the listing's names. Null when io_uring
// cannot be set up here (an old kernel, a seccomp filter, disabled by the
// administrator) or too few descriptors are free: the files are then
// opened and read one at a time.
ReadAhead* StartReadAhead(Listing* listing);

// The file at `index`, the one the listing delivered last, waited for.
// Its data stays valid until the file is released. False when the
// read-ahead does not hold that file (taken before, never started, handed
// back after a failure of the read-ahead's own): the caller opens it.
bool TakePrefetched(ReadAhead* readAhead, std::size_t index, Prefetched* taken);

// The scan is done with the file at `index`: its place takes the next one.
void ReleasePrefetched(ReadAhead* readAhead, std::size_t index);

// How many files the read-ahead has opened and read so far.
std::size_t FilesReadAhead(const ReadAhead* readAhead);

// Waits for every request the kernel accepted, closes what they opened,
// frees all.
void StopReadAhead(ReadAhead* readAhead);

}  // namespace platform
