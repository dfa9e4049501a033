// Letter-case rules of the Windows runtime in its default locale: only the
// ASCII letters have a case; every other byte stands for itself.
#pragma once

#include <cstddef>
#include <string>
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

// The order NTFS gives names: their upper-case forms byte by byte, the
// shorter first where one is the start of the other. Names equal but for
// case (which NTFS cannot hold side by side, other systems can) are then
// ordered by their bytes, so the order is total.
inline bool NoCaseBefore(std::string_view a, std::string_view b) {
  const std::size_t common = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < common; ++i) {
    const unsigned char x = ToUpper(static_cast<unsigned char>(a[i]));
    const unsigned char y = ToUpper(static_cast<unsigned char>(b[i]));
    if (x != y) return x < y;
  }
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;
}

// The bytes of the character at `at`: a whole UTF-8 sequence where one
// starts there, else the one byte (a name that is not UTF-8).
inline std::size_t CharacterLength(std::string_view text, std::size_t at) {
  const unsigned char lead = static_cast<unsigned char>(text[at]);
  const std::size_t length = lead >= 0xF0 && lead <= 0xF4  ? 4
                             : lead >= 0xE0                ? 3
                             : lead >= 0xC2 && lead < 0xE0 ? 2
                                                           : 1;
  if (length == 1 || at + length > text.size()) return 1;
  for (std::size_t i = 1; i < length; ++i)
    if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) return 1;
  return length;
}

// A wildcard match as the Windows runtime makes one: `*` any run of
// characters, `?` any one (a whole UTF-8 character), letter case ignored.
// On a mismatch the last star
// takes one more character and the rest is tried again from there, so a
// pattern of many stars never backtracks without end.
inline bool MatchesWildcard(std::string_view name, std::string_view pattern) {
  std::size_t n = 0, p = 0, starP = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starN = n;
    } else if (p < pattern.size() && pattern[p] == '?') {
      ++p;
      n += CharacterLength(name, n);
    } else if (p < pattern.size() && ToUpper(static_cast<unsigned char>(pattern[p])) ==
                                         ToUpper(static_cast<unsigned char>(name[n]))) {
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

// A system's message as part of a sentence: "Permission denied" becomes
// "permission denied"; a leading abbreviation ("EOF") stays as it is.
inline std::string InSentence(std::string text) {
  if (text.size() >= 2 && text[0] >= 'A' && text[0] <= 'Z' && !(text[1] >= 'A' && text[1] <= 'Z'))
    text[0] = static_cast<char>(text[0] - 'A' + 'a');
  return text;
}

}  // namespace ascii
