// Directory enumeration as _findfirst delivers it on NTFS: names matched
// against the pattern without regard to case, every kind of entry, sorted by
// the upper-case name. The names are kept in one block, so a queue of a
// million files costs little more than the names themselves.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "common/ascii.h"
#include "platform/platform.h"
#include "platform/posix/host_path.h"
#include "platform/posix/listed_open_posix.h"
#include "platform/posix/listing_posix.h"
#include "platform/posix/read_ahead_posix.h"

namespace platform {
namespace {

struct ListingCloser {
  void operator()(Listing* listing) const { CloseListing(listing); }
};

// Wildcard match of "*" and "?" without regard to letter case.
bool MatchesPattern(std::string_view name, std::string_view pattern) {
  std::size_t n = 0, p = 0, starP = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starN = n;
    } else if (p < pattern.size() &&
               (pattern[p] == '?' || ascii::ToUpper(static_cast<unsigned char>(pattern[p])) ==
                                         ascii::ToUpper(static_cast<unsigned char>(name[n])))) {
      ++p;
      ++n;
    } else if (starP != std::string_view::npos) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

// NTFS order: upper-case forms byte by byte. Names equal but for case can
// live side by side here, unlike on NTFS; their bytes then decide, so the
// order is total. Walks the zero-terminated names once, without measuring.
bool NameBefore(const char* a, const char* b) {
  int tie = 0;
  for (;; ++a, ++b) {
    const unsigned char x = static_cast<unsigned char>(*a), y = static_cast<unsigned char>(*b);
    const unsigned char ux = ascii::ToUpper(x), uy = ascii::ToUpper(y);
    if (ux != uy) return ux < uy;
    if (x == 0) return tie < 0;
    if (tie == 0 && x != y) tie = x < y ? -1 : 1;
  }
}

// Sorts a listing's names into NTFS order. Most names differ within their
// first eight bytes, so each is given a key of those bytes in upper case,
// compared as one number; only names that tie there are compared in full.
void SortNames(Listing* listing) {
  struct Key {
    std::uint64_t head;
    std::uint32_t offset;
  };
  const char* base = listing->names.data();
  std::vector<Key> keys;
  keys.reserve(listing->offsets.size());
  for (const std::uint32_t offset : listing->offsets) {
    std::uint64_t head = 0;
    const char* name = base + offset;
    for (int i = 0; i < 8; ++i) {
      head = head << 8 | ascii::ToUpper(static_cast<unsigned char>(*name));
      if (*name) ++name;  // past the end, the key is padded with zero bytes
    }
    keys.push_back({head, offset});
  }
  std::sort(keys.begin(), keys.end(), [base](const Key& a, const Key& b) {
    if (a.head != b.head) return a.head < b.head;
    return NameBefore(base + a.offset, base + b.offset);
  });
  for (std::size_t i = 0; i < keys.size(); ++i) listing->offsets[i] = keys[i].offset;
  keys = std::vector<Key>();  // freed first: a million names need all the room there is
  // The names are laid out again in delivery order: the scan and the
  // read-ahead then walk the block from start to end instead of jumping
  // through it, which saves a cache miss per file on a large queue.
  std::string sorted;
  sorted.reserve(listing->names.size());
  for (std::uint32_t& offset : listing->offsets) {
    const char* typed = base + offset - 1;  // the type byte, then the name and its zero byte
    offset = static_cast<std::uint32_t>(sorted.size() + 1);
    sorted.append(typed, std::strlen(typed + 1) + 2);
  }
  listing->names.swap(sorted);
}

}  // namespace

ListingResult FindFirstEntry(const char* pattern, PathForm form, Listing** found, const char** name,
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

  // Closed on every way out, a running out of memory included.
  std::unique_ptr<Listing, ListingCloser> listing(new Listing);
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
  listing->directory = fdopendir(fd);
  if (!listing->directory) {
    const int error = errno;
    close(fd);
    return unreadable(error);
  }
  listing->directoryFd = fd;
  for (;;) {
    errno = 0;  // readdir tells its end from a failure only this way
    const dirent* entry = readdir(listing->directory);
    if (!entry) {
      if (errno != 0) return unreadable(errno);
      break;
    }
    const std::string_view entryName = entry->d_name;
    if (entryName == "." || entryName == ".." || !MatchesPattern(entryName, wildcard)) continue;
    listing->names.push_back(static_cast<char>(entry->d_type));
    listing->offsets.push_back(static_cast<std::uint32_t>(listing->names.size()));
    listing->names.append(entryName);
    listing->names.push_back('\0');
  }
  if (listing->offsets.empty()) return ListingResult::NoMatch;
  SortNames(listing.get());
  listing->readAhead = StartReadAhead(listing.get());
  if (!FindNextEntry(listing.get(), name)) return ListingResult::NoMatch;
  *found = listing.release();
  return ListingResult::Okay;
}

bool FindNextEntry(Listing* listing, const char** name) {
  if (listing->next == listing->offsets.size()) return false;
  *name = ListedName(listing, listing->next++);
  return true;
}

bool IsDirectory(const char* path, PathForm form) {
  struct stat info;
  const std::string where = form == PathForm::Tool ? host_path::Resolve(path) : std::string(path);
  return stat(where.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

FileTime ListedWriteTime(Listing* listing, const char* name) {
  // No open: a file this user may not read still shows its times, and a
  // link that leads nowhere its own.
  struct stat info;
  if (fstatat(listing->directoryFd, name, &info, 0) != 0 &&
      fstatat(listing->directoryFd, name, &info, AT_SYMLINK_NOFOLLOW) != 0)
    return {};
  return {true, static_cast<std::int64_t>(info.st_mtime)};
}

void CloseListing(Listing* listing) {
  // First: its requests may still be writing into buffers and naming names.
  if (listing->readAhead) StopReadAhead(listing->readAhead);
  if (listing->reader) DeleteReader(listing->reader);
  if (listing->directory) closedir(listing->directory);
  delete listing;
}

}  // namespace platform
