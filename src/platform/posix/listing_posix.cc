// Directory enumeration as _findfirst delivers it on NTFS: names matched
// against the pattern without regard to case, every kind of entry, sorted by
// the upper-case name; and the files it names, opened through it.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "common/ascii.h"
#include "platform/platform.h"
#include "platform/posix/host_path.h"
#include "platform/posix/listed_open_posix.h"
#include "platform/posix/listing_posix.h"

namespace platform {

ListingResult Listing::Start(const std::string& directory, std::string_view wildcard, Listing** started,
                             std::string* reason) {
  // Freed on every way out, a running out of memory included.
  std::unique_ptr<Listing> listing(new Listing);
  auto unreadable = [reason](int error) {
    if (reason) *reason = ErrorText(error);
    return ListingResult::Unreadable;
  };
  // Never blocks, whatever stands at the path; only a directory opens.
  const int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    return error == ENOENT || error == ENOTDIR ? ListingResult::NoMatch : unreadable(error);
  }
  listing->directory_ = fdopendir(fd);
  if (!listing->directory_) {
    const int error = errno;
    close(fd);
    return unreadable(error);
  }
  listing->directoryFd_ = fd;
  for (;;) {
    errno = 0;  // readdir tells its end from a failure only this way
    const dirent* entry = readdir(listing->directory_);
    if (!entry) {
      if (errno != 0) return unreadable(errno);
      break;
    }
    const std::string_view name = entry->d_name;
    if (name == "." || name == ".." || !ascii::MatchesWildcard(name, wildcard)) continue;
    listing->names_.Add(name, entry->d_type);
  }
  if (listing->names_.Count() == 0) return ListingResult::NoMatch;
  listing->names_.SortAsNtfs();
  listing->readAhead_.Start(listing->directoryFd_, &listing->names_);
  *started = listing.release();
  return ListingResult::Okay;
}

Listing::~Listing() {
  // First: its requests may still be writing into buffers and naming names.
  readAhead_.Stop();
  if (directory_) closedir(directory_);
}

bool Listing::Next(const char** name) {
  if (next_ == names_.Count()) return false;
  *name = names_.Name(next_++);
  return true;
}

OpenResult Listing::Open(const char* name, TextFile** file) {
  // A listed name is one name: a '/' could only come from elsewhere.
  if (opened_ != Opened::None || std::strchr(name, '/') || !std::strcmp(name, ".") ||
      !std::strcmp(name, ".."))
    return OpenResult::OtherError;
  // One file is open at a time: the 64 KB buffer serves them all.
  if (!file_) {
    file_.reset(new TextFile);
    file_->owner = this;
  }
  // The name delivered last is known by its place, and the read-ahead may
  // have it already. The caller may pass a copy of it.
  const bool listed = next_ > 0 && std::strcmp(name, names_.Name(next_ - 1)) == 0;
  const std::size_t index = next_ - 1;
  Prefetched taken;
  if (listed && readAhead_.Take(index, &taken)) {
    if (taken.result != OpenResult::Okay) {
      readAhead_.Release(index);
      return taken.result;
    }
    ByteSource source;
    source.ahead = taken.data;
    source.aheadLength = taken.length;
    source.fd = taken.fd;
    source.unread = taken.unread;
    BeginTextFile(file_.get(), source, taken.facts);
    opened_ = Opened::FromReadAhead;
    openedIndex_ = index;
  } else {
    OpenedFile opened;
    bool outOfDescriptors = false;
    const unsigned char type = listed ? names_.Type(index) : static_cast<unsigned char>(DT_UNKNOWN);
    OpenResult result = OpenOrdinarily(directoryFd_, name, type, &opened, &outOfDescriptors);
    if (outOfDescriptors && readAhead_.Active()) {
      // The read-ahead holds descriptors this file needs: it gives them up,
      // for the rest of the scan, rather than cost the file its count.
      readAhead_.Stop();
      result = OpenOrdinarily(directoryFd_, name, type, &opened, &outOfDescriptors);
    }
    if (result != OpenResult::Okay) return result;
    ByteSource source;
    source.fd = opened.fd;
    source.unread = opened.size;
    BeginTextFile(file_.get(), source, opened.facts);
    opened_ = Opened::Ordinarily;
  }
  *file = file_.get();
  return OpenResult::Okay;
}

void Listing::Close(TextFile* file) {
  if (file->source.fd >= 0) close(file->source.fd);
  file->source.fd = -1;
  if (opened_ == Opened::FromReadAhead) readAhead_.Release(openedIndex_);
  opened_ = Opened::None;
}

// --- The platform's calls, as Windows names them ---------------------------

ListingResult FindFirstEntry(const char* pattern, PathForm form, Listing** listing, const char** name,
                             std::string* reason) {
  // The wildcard follows the last backslash; a POSIX name may hold one, but
  // the wildcard never does, so a system path keeps its own.
  const std::string text = pattern;
  const std::size_t cut = form == PathForm::Tool ? text.find_last_of("\\/") : text.find_last_of('\\');
  const std::string wildcard = cut == std::string::npos ? text : text.substr(cut + 1);
  std::string directory = cut == std::string::npos ? std::string() : text.substr(0, cut);
  if (form == PathForm::Tool && cut != std::string::npos)
    directory = host_path::Resolve(cut == 0 ? "\\" : directory);
  if (directory.empty()) directory = ".";
  Listing* started = nullptr;
  const ListingResult result = Listing::Start(directory, wildcard, &started, reason);
  if (result != ListingResult::Okay) return result;
  started->Next(name);  // there is a first: the listing is not empty
  *listing = started;
  return ListingResult::Okay;
}

bool FindNextEntry(Listing* listing, const char** name) { return listing->Next(name); }

std::int64_t ListedEntryCount(Listing* listing) { return static_cast<std::int64_t>(listing->Count()); }

void CloseListing(Listing* listing) { delete listing; }

OpenResult OpenListedFile(Listing* listing, const char* name, TextFile** file) {
  return listing->Open(name, file);
}

void CloseTextFile(TextFile* file) { file->owner->Close(file); }

FileFacts ListedFileFacts(Listing* listing, const char* name) { return listing->FactsOf(name); }

namespace {

// Where a path given to the layer is on this system.
std::string HostPathOf(const char* path, PathForm form) {
  return form == PathForm::Tool ? host_path::Resolve(path) : std::string(path);
}

}  // namespace

bool IsDirectory(const char* path, PathForm form) {
  struct stat info;
  return stat(HostPathOf(path, form).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

FolderState FolderStateOf(const char* path, PathForm form, std::string* reason) {
  struct stat info;
  if (stat(HostPathOf(path, form).c_str(), &info) == 0)
    return S_ISDIR(info.st_mode) ? FolderState::Folder : FolderState::NotAFolder;
  if (errno == ENOENT || errno == ENOTDIR) return FolderState::Missing;
  *reason = ErrorText(errno);
  return FolderState::Unreachable;
}

std::string SystemFolderPath(const char* path, PathForm form) {
  const std::string where = HostPathOf(path, form);
  char* absolute = realpath(where.c_str(), nullptr);
  if (!absolute) return std::string();
  std::string folder = absolute;
  std::free(absolute);
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

}  // namespace platform
