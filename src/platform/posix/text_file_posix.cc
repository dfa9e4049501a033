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
#include <dirent.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/platform.h"
#include "platform/posix/listed_open_posix.h"
#include "platform/posix/listing_posix.h"
#include "platform/posix/read_ahead_posix.h"

namespace platform {

struct TextFile {
  Listing* owner = nullptr;     // the listing whose buffer this is
  int fd = -1;                  // -1 once the read-ahead has read it all
  const char* ahead = nullptr;  // bytes the read-ahead read, not yet taken
  std::size_t aheadLength = 0;
  bool fromReadAhead = false;   // the read-ahead holds its slot until the close
  std::size_t index = 0;        // its place in the listing, then
  std::uint64_t unread = 0;     // bytes of the size at open left for the descriptor
  FileTime writeTime;           // from the fstat at the open
  bool atEnd = false;           // nothing more will come from the descriptor
  bool failed = false;          // a read failed: what came is not the whole file
  bool carriageReturn = false;  // a chunk ended in CR; the next byte decides
  std::size_t position = 0;
  std::size_t length = 0;
  char buffer[64 * 1024];
};

void DeleteReader(TextFile* reader) { delete reader; }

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

// The next bytes of the file, up to `room`: 0 at its end, which is where a
// read returns nothing or where the size it had when opened is reached. A
// short read is no end: the next read goes on from there. A read error ends
// the reading too, and is kept for ReadFailed.
std::size_t ReadSome(TextFile* file, char* into, std::size_t room) {
  if (file->aheadLength > 0) {
    if (file->aheadLength < room) room = file->aheadLength;
    std::memcpy(into, file->ahead, room);
    file->ahead += room;
    file->aheadLength -= room;
    return room;
  }
  std::size_t got = 0;
  if (ReadBounded(file->fd, into, room, &file->unread, &got) == ReadStatus::Failed) file->failed = true;
  return got;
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
    const std::size_t got = ReadSome(file, file->buffer + held, sizeof file->buffer - held);
    if (got == 0) {
      file->atEnd = true;
      file->carriageReturn = held == 1;
      continue;
    }
    // Once the size at opening is read, the read that would return nothing
    // can be spared.
    if (file->unread == 0 && file->aheadLength == 0) file->atEnd = true;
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

OpenResult OpenListedFile(Listing* listing, const char* name, TextFile** file) {
  // A listed name is one name: a '/' could only come from elsewhere.
  if (listing->readerOpen || std::strchr(name, '/') || !std::strcmp(name, ".") || !std::strcmp(name, ".."))
    return OpenResult::OtherError;
  // One file of a listing is open at a time: the 64 KB buffer serves them all.
  if (!listing->reader) {
    listing->reader = new TextFile;
    listing->reader->owner = listing;
  }
  TextFile* reader = listing->reader;
  // Field by field: the buffer needs no clearing.
  reader->fd = -1;
  reader->ahead = nullptr;
  reader->aheadLength = 0;
  reader->fromReadAhead = false;
  reader->unread = 0;
  reader->writeTime = FileTime();
  reader->atEnd = reader->carriageReturn = reader->failed = false;
  reader->position = reader->length = 0;

  // The name the listing delivered last is known by its place, and the
  // read-ahead may have it already. The caller may pass a copy: the type
  // byte stands before the listing's own.
  const char* listedName = listing->next > 0 ? ListedName(listing, listing->next - 1) : nullptr;
  const bool listed = listedName && std::strcmp(name, listedName) == 0;
  Prefetched taken;
  if (listed && listing->readAhead && TakePrefetched(listing->readAhead, listing->next - 1, &taken)) {
    if (taken.result != OpenResult::Okay) {
      ReleasePrefetched(listing->readAhead, listing->next - 1);
      return taken.result;
    }
    reader->fd = taken.fd;
    reader->ahead = taken.data;
    reader->aheadLength = taken.length;
    reader->unread = taken.unread;
    reader->writeTime = taken.writeTime;
    reader->fromReadAhead = true;
    reader->index = listing->next - 1;
  } else {
    const OpenResult before = TypeBeforeOpen(
        listing, name, listed ? ListedType(listedName) : static_cast<unsigned char>(DT_UNKNOWN));
    if (before != OpenResult::Okay) return before;
    reader->fd = openat(listing->directoryFd, name, kListedOpenFlags);
    if (reader->fd < 0 && (errno == EMFILE || errno == ENFILE) && listing->readAhead) {
      // The read-ahead holds descriptors this file needs: it gives them up,
      // for the rest of the scan, rather than cost the file its count.
      StopReadAhead(listing->readAhead);
      listing->readAhead = nullptr;
      reader->fd = openat(listing->directoryFd, name, kListedOpenFlags);
    }
    if (reader->fd < 0) return ResultOfError(errno);
    const OpenResult after = CheckOpened(reader->fd, &reader->unread, &reader->writeTime);
    if (after != OpenResult::Okay) {
      close(reader->fd);
      return after;
    }
  }
  listing->readerOpen = true;
  *file = reader;
  return OpenResult::Okay;
}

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

bool ReadFailed(TextFile* file) { return file->failed; }

FileTime FileWriteTime(TextFile* file) { return file->writeTime; }

void CloseTextFile(TextFile* file) {
  if (file->fd >= 0) close(file->fd);
  file->fd = -1;
  file->owner->readerOpen = false;
  if (file->fromReadAhead) ReleasePrefetched(file->owner->readAhead, file->index);
}

}  // namespace platform
