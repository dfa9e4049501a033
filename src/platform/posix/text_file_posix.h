// A listed command file as the scan reads it: lines of text, as the Windows
// runtime reads a text stream, from bytes that the read-ahead may already
// have read.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"

namespace platform {

struct Listing;

// Where a file's bytes come from: first what the read-ahead read, then the
// descriptor, never past the size the file had when it was opened.
struct ByteSource {
  const char* ahead = nullptr;  // bytes the read-ahead read, not yet taken
  std::size_t aheadLength = 0;
  int fd = -1;               // -1 once the read-ahead has read it all
  std::uint64_t unread = 0;  // bytes of the size at open left for the descriptor
  bool failed = false;       // a read failed: what came is not the whole file

  // The next bytes, up to `room`; 0 at the end, or on a failure, which is
  // kept in `failed`. A short read is no end: the next call goes on.
  std::size_t Read(char* into, std::size_t room);
  bool Exhausted() const { return unread == 0 && aheadLength == 0; }
};

struct TextFile {
  Listing* owner = nullptr;  // the listing whose file this is
  ByteSource source;
  FileFacts facts;              // from the statx at the open
  bool atEnd = false;           // nothing more will come from the source
  bool carriageReturn = false;  // a chunk ended in CR; the next byte decides
  std::size_t position = 0;
  std::size_t length = 0;
  char buffer[64 * 1024];
};

// Starts reading a file anew from `source`; the buffer needs no clearing.
void BeginTextFile(TextFile* file, const ByteSource& source, const FileFacts& facts);

}  // namespace platform
