// Reading a command file as the Windows runtime reads a text stream: a
// carriage return right before a line feed is dropped and a Ctrl-Z byte ends
// the file. Only regular files are read, and opening never blocks, so a FIFO
// or device in the queue cannot stall the tool.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/platform.h"
#include "platform/posix/host_path.h"

namespace platform {

struct TextFile {
  int fd = -1;
  bool atEnd = false;          // nothing more will come from the descriptor
  bool carriageReturn = false;  // a chunk ended in CR; the next byte decides
  std::size_t position = 0;
  std::size_t length = 0;
  char buffer[64 * 1024];
};

namespace {

TextFile* spareFile = nullptr;

constexpr int kOpenFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

// Keeps `fd` only when it is a regular file; anything else is closed.
int CheckRegular(int fd) {
  if (fd < 0) return -1;
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    errno = EINVAL;  // found, but not a file to read
    return -1;
  }
  return fd;
}

int OpenRegularFile(const std::string& path) { return CheckRegular(open(path.c_str(), kOpenFlags)); }

// A queue holds many files in one directory: opening each by its bare name
// relative to the directory spares the kernel the walk down the whole path
// (through the prefix's drive link) for every file.
int OpenInDirectory(const std::string& directory, const std::string& name) {
  static std::string openDirectory;
  static int directoryFd = -1;
  if (directory != openDirectory) {
    if (directoryFd >= 0) close(directoryFd);
    directoryFd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    openDirectory = directory;
  }
  if (directoryFd < 0) return OpenRegularFile(directory + "/" + name);
  return CheckRegular(openat(directoryFd, name.c_str(), kOpenFlags));
}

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
    ssize_t got;
    do {
      got = read(file->fd, file->buffer + held, sizeof file->buffer - held);
    } while (got < 0 && errno == EINTR);
    if (got <= 0) {  // end of file, or a read error ending the reading as one
      file->atEnd = true;
      file->carriageReturn = held == 1;
      continue;
    }
    // A regular file gives less than asked for only at its end, so the read
    // that would return nothing can be spared.
    if (static_cast<std::size_t>(got) < sizeof file->buffer - held) file->atEnd = true;
    std::size_t length = held + static_cast<std::size_t>(got);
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

TextFile* OpenTextFile(const char* path) {
  std::string name;
  int fd = -1;
  errno = ENOENT;  // a path with no directory part goes straight to Resolve
  if (const std::string* directory = host_path::SplitInKnownDirectory(path, &name))
    fd = OpenInDirectory(*directory, name);
  if (fd < 0 && errno == ENOENT) fd = OpenRegularFile(host_path::Resolve(path));
  if (fd < 0) return nullptr;
  // One file is open at a time: its 64 KB buffer is kept for the next one.
  TextFile* file = spareFile ? spareFile : new TextFile;
  spareFile = nullptr;
  file->fd = fd;
  file->atEnd = file->carriageReturn = false;
  file->position = file->length = 0;
  return file;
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

void CloseTextFile(TextFile* file) {
  close(file->fd);
  if (spareFile) delete spareFile;
  spareFile = file;
}

}  // namespace platform
