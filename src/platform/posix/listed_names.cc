#include "platform/posix/listed_names.h"

#include <algorithm>
#include <cstring>

#include "common/ascii.h"

namespace platform {

void ListedNames::Add(std::string_view name, unsigned char type) {
  block_.push_back(static_cast<char>(type));
  offsets_.push_back(static_cast<std::uint32_t>(block_.size()));
  block_.append(name);
  block_.push_back('\0');
}

void ListedNames::SortAsNtfs() {
  // Most names differ within their first eight bytes, so each is given a key
  // of those bytes in upper case, compared as one number; only names that
  // tie there are compared in full.
  struct Key {
    std::uint64_t head;
    std::uint32_t offset;
    std::uint32_t length;  // in the room the alignment leaves anyway
  };
  const char* base = block_.data();
  std::vector<Key> keys;
  keys.reserve(offsets_.size());
  for (const std::uint32_t offset : offsets_) {
    std::uint64_t head = 0;
    const char* name = base + offset;
    const std::uint32_t length = static_cast<std::uint32_t>(std::strlen(name));
    for (std::uint32_t i = 0; i < 8; ++i)  // past the end, the key is padded with zero bytes
      head = head << 8 | (i < length ? ascii::ToUpper(static_cast<unsigned char>(name[i])) : 0);
    keys.push_back({head, offset, length});
  }
  std::sort(keys.begin(), keys.end(), [base](const Key& a, const Key& b) {
    if (a.head != b.head) return a.head < b.head;
    return ascii::NoCaseBefore(std::string_view(base + a.offset, a.length),
                               std::string_view(base + b.offset, b.length));
  });
  // The names are laid out again in delivery order: the scan and the
  // read-ahead then walk the block from start to end instead of jumping
  // through it, which saves a cache miss per file on a large queue.
  for (std::size_t i = 0; i < keys.size(); ++i) offsets_[i] = keys[i].offset;
  keys = std::vector<Key>();  // freed first: a million names need all the room there is
  std::string sorted;
  sorted.reserve(block_.size());
  for (std::uint32_t& offset : offsets_) {
    const char* typed = base + offset - 1;  // the type byte, then the name and its zero byte
    offset = static_cast<std::uint32_t>(sorted.size() + 1);
    sorted.append(typed, std::strlen(typed + 1) + 2);
  }
  block_.swap(sorted);
}

}  // namespace platform
