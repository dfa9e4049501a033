// Letter-case rules of the Windows runtime in its default locale: only the
// ASCII letters have a case; every other byte stands for itself.
#pragma once

#include <cstddef>
#include <string_view>

namespace ascii {

inline unsigned char ToUpper(unsigned char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}

inline bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ToUpper(static_cast<unsigned char>(a[i])) !=
        ToUpper(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

// Byte order of the upper-case forms, the order NTFS lists names in.
inline bool LessUpper(std::string_view a, std::string_view b) {
  const std::size_t n = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned char x = ToUpper(static_cast<unsigned char>(a[i]));
    const unsigned char y = ToUpper(static_cast<unsigned char>(b[i]));
    if (x != y) return x < y;
  }
  return a.size() < b.size();
}

}  // namespace ascii
