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

struct Listing {
  DIR* directory = nullptr;            // the directory that was listed, kept open
  int directoryFd = -1;                // its descriptor, for opening the names
  std::string names;                   // every name, each followed by a zero byte
  std::vector<std::uint32_t> offsets;  // where each name starts, in delivery order
  std::size_t next = 0;
  TextFile* reader = nullptr;  // the read buffer, made on the first open
  bool readerOpen = false;     // a file is open in `reader` now
};

// Frees a listing's read buffer (text_file_posix.cc owns its layout).
void DeleteReader(TextFile* reader);

}  // namespace platform
