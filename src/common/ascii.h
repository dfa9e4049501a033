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
    if (ToUpper(static_cast<unsigned char>(a[i])) != ToUpper(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

}  // namespace ascii
