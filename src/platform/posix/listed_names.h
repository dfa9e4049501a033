// The names a directory listing delivers, each with the type the directory
// gave it, in one block: a queue of a million files costs little more than
// the names themselves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class ListedNames {
 public:
  // `type` is what the directory said the entry is (d_type).
  void Add(std::string_view name, unsigned char type);

  // Puts the names in the order NTFS delivers them: their upper-case forms
  // byte by byte, so a queue gives the same report on every file system.
  void SortAsNtfs();

  std::size_t Count() const { return offsets_.size(); }
  // Zero-terminated; valid as long as the names are.
  const char* Name(std::size_t index) const { return block_.data() + offsets_[index]; }
  unsigned char Type(std::size_t index) const {
    return static_cast<unsigned char>(block_[offsets_[index] - 1]);
  }

 private:
  // Every name after one byte of its type and followed by a zero byte.
  std::string block_;
  std::vector<std::uint32_t> offsets_;  // where each name starts, in delivery order
};

}  // namespace platform
