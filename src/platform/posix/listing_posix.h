// What a listing of a directory holds on this system. The listing is the one
// owner of the directory it listed: it keeps the directory open, and every
// command file it names is opened relative to it, by exactly that name.
#pragma once

#include <dirent.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

struct TextFile;
struct ReadAhead;

struct Listing {
  DIR* directory = nullptr;  // the directory that was listed, kept open
  int directoryFd = -1;      // its descriptor, for opening the names
  // Every name, each after one byte of its type as the directory gave it
  // (d_type) and followed by a zero byte.
  std::string names;
  std::vector<std::uint32_t> offsets;  // where each name starts, in delivery order
  std::size_t next = 0;
  TextFile* reader = nullptr;      // the read buffer, made on the first open
  bool readerOpen = false;         // a file is open in `reader` now
  ReadAhead* readAhead = nullptr;  // the next files in flight; null: one at a time
};

// The name delivered at `index`, and the type the directory gave it.
inline const char* ListedName(const Listing* listing, std::size_t index) {
  return listing->names.data() + listing->offsets[index];
}
inline unsigned char ListedType(const char* listedName) { return static_cast<unsigned char>(listedName[-1]); }

// Frees a listing's read buffer (text_file_posix.cc owns its layout).
void DeleteReader(TextFile* reader);

}  // namespace platform
