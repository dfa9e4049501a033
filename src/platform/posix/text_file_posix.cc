// Reading a command file as the Windows runtime reads a text stream: a
// carriage return right before a line feed is dropped and a Ctrl-Z byte ends
// the file.
//
// The queue belongs to a server that keeps delivering while the tool reads,
// so a listed name is trusted for nothing: its type is looked at before it
// is opened (only a regular file, or a link to one, is ever opened, and
// opening never blocks), and it is read to its end but never past the size
// it had when it was opened. Where the read-ahead has already opened and
// read the file, its bytes come first and the descriptor gives the rest.
#include "platform/posix/text_file_posix.h"

#include <cstring>

#include "platform/posix/listed_open_posix.h"

namespace platform {

std::size_t ByteSource::Read(char* into, std::size_t room) {
  if (aheadLength > 0) {
    if (aheadLength < room) room = aheadLength;
    std::memcpy(into, ahead, room);
    ahead += room;
    aheadLength -= room;
    return room;
  }
  if (fd < 0) return 0;
  std::size_t got = 0;
  if (ReadBounded(fd, into, room, &unread, &got) == ReadStatus::Failed) failed = true;
  return got;
}

void BeginTextFile(TextFile* file, const ByteSource& source, const FileFacts& facts) {
  file->source = source;
  file->facts = facts;
  file->atEnd = file->carriageReturn = false;
  file->position = file->length = 0;
}

namespace {

// Drops each CR that stands before an LF within data[0, length) and returns
// the new length; a CR in the last place is left for the caller.
std::size_t DropCarriageReturns(char* data, std::size_t length) {
  char* out = static_cast<char*>(std::memchr(data, '\r', length));
  if (!out) return length;
  const char* in = out;
  const char* end = data + length;
  while (in < end) {
    if (*in == '\r' && in + 1 < end && in[1] == '\n') {
      ++in;
      continue;
    }
    *out++ = *in++;
  }
  return static_cast<std::size_t>(out - data);
}

// Fills the buffer with the next translated chunk. False at the end.
bool Refill(TextFile* file) {
  file->position = 0;
  file->length = 0;
  while (file->length == 0) {
    if (file->atEnd) {
      if (!file->carriageReturn) return false;
      file->carriageReturn = false;  // a CR at the very end stays
      file->buffer[0] = '\r';
      file->length = 1;
      return true;
    }
    std::size_t held = 0;
    if (file->carriageReturn) {
      file->buffer[0] = '\r';
      held = 1;
      file->carriageReturn = false;
    }
    const std::size_t got = file->source.Read(file->buffer + held, sizeof file->buffer - held);
    if (got == 0) {
      file->atEnd = true;
      file->carriageReturn = held == 1;
      continue;
    }
    // Once the size at opening is read, the read that would return nothing
    // can be spared.
    if (file->source.Exhausted()) file->atEnd = true;
    std::size_t length = held + got;
    if (const void* ctrlZ = std::memchr(file->buffer, 0x1A, length)) {
      length = static_cast<std::size_t>(static_cast<const char*>(ctrlZ) - file->buffer);
      file->atEnd = true;
    }
    if (!file->atEnd && length > 0 && file->buffer[length - 1] == '\r') {
      file->carriageReturn = true;
      --length;
    }
    file->length = DropCarriageReturns(file->buffer, length);
  }
  return true;
}

}  // namespace

bool ReadTextLine(TextFile* file, char* buffer, int size) {
  if (size <= 0) return false;
  std::size_t room = static_cast<std::size_t>(size) - 1;
  std::size_t stored = 0;
  while (room > 0) {
    if (file->position == file->length && !Refill(file)) break;
    const char* start = file->buffer + file->position;
    std::size_t available = file->length - file->position;
    if (available > room) available = room;
    const void* lineFeed = std::memchr(start, '\n', available);
    const std::size_t take =
        lineFeed ? static_cast<std::size_t>(static_cast<const char*>(lineFeed) - start) + 1 : available;
    std::memcpy(buffer + stored, start, take);
    stored += take;
    room -= take;
    file->position += take;
    if (lineFeed) break;
  }
  buffer[stored] = '\0';
  return stored > 0;
}

bool ReadFailed(TextFile* file) { return file->source.failed; }

FileFacts FileFactsOf(TextFile* file) { return file->facts; }

}  // namespace platform
