// A listing of a directory on this system: the one owner of the directory
// it listed, of the names it delivers, of the read-ahead of their files and
// of the one file open at a time. Every command file it names is opened
// relative to the listed directory, by exactly that name.
#pragma once

#include <dirent.h>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "platform/posix/listed_names.h"
#include "platform/posix/listed_open_posix.h"
#include "platform/posix/read_ahead_posix.h"
#include "platform/posix/text_file_posix.h"

namespace platform {

struct Listing {
 public:
  // Lists the entries of `directory` (a path of this system) whose names
  // match `wildcard` ("*" and "?", any letter case), sorted as NTFS
  // delivers them, and starts reading their files ahead where it may.
  static ListingResult Start(const std::string& directory, std::string_view wildcard, Listing** listing,
                             std::string* reason);
  ~Listing();
  Listing(const Listing&) = delete;
  Listing& operator=(const Listing&) = delete;

  // The next name, or false at the end.
  bool Next(const char** name);
  std::size_t Count() const { return names_.Count(); }

  // Opens `name`, the name delivered last (or a copy of it) or another
  // entry of the listed directory. One file is open at a time.
  OpenResult Open(const char* name, TextFile** file);
  void Close(TextFile* file);

  // The times and size of an entry, without opening it.
  FileFacts FactsOf(const char* name) const { return FactsOfName(directoryFd_, name); }

  // From here on every file is opened one at a time; the read-ahead's
  // descriptors are free again.
  void StopReadingAhead() { readAhead_.Stop(); }
  bool ReadingAhead() const { return readAhead_.Active(); }
  std::size_t FilesReadAhead() const { return readAhead_.FilesRead(); }

 private:
  Listing() = default;

  // Where the open file came from, if one is open.
  enum class Opened { None, Ordinarily, FromReadAhead };

  DIR* directory_ = nullptr;  // the directory that was listed, kept open
  int directoryFd_ = -1;      // its descriptor, for opening the names
  ListedNames names_;
  std::size_t next_ = 0;  // the index of the next name to deliver
  // Declared after what it reads, so that it stops first.
  ReadAhead readAhead_;
  std::unique_ptr<TextFile> file_;  // the read buffer, made on the first open
  Opened opened_ = Opened::None;
  std::size_t openedIndex_ = 0;  // the open file's place, when from the read-ahead
};

}  // namespace platform
