// Reading UTF-8 a character at a time, strictly: no overlong forms, no
// surrogates, nothing past U+10FFFF.
#pragma once

#include <cstddef>
#include <string_view>

namespace utf8 {

// The length of the valid UTF-8 sequence at text[i] and its code point;
// 0 when the byte there starts none (or the text ends inside it).
inline std::size_t NextCodePoint(std::string_view text, std::size_t i, unsigned long* code) {
  const unsigned char lead = static_cast<unsigned char>(text[i]);
  std::size_t more = 0;
  if (lead < 0x80) {
    *code = lead;
    return 1;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    more = 1, *code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    more = 2, *code = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    more = 3, *code = lead & 0x07;
  } else {
    return 0;
  }
  if (i + more >= text.size()) return 0;
  for (std::size_t k = 1; k <= more; ++k) {
    const unsigned char next = static_cast<unsigned char>(text[i + k]);
    if ((next & 0xC0) != 0x80) return 0;
    *code = *code << 6 | (next & 0x3F);
  }
  if ((more == 2 && (*code < 0x800 || (*code >= 0xD800 && *code <= 0xDFFF))) ||
      (more == 3 && (*code < 0x10000 || *code > 0x10FFFF)))
    return 0;
  return more + 1;
}

// Where an unfinished character at the end of `text` starts (a lead byte
// and fewer continuation bytes than it wants, so far valid): the bytes from
// there may be completed by the next piece of text. text.size() when the
// text ends on a whole character or on bytes no piece can complete.
inline std::size_t UnfinishedTail(std::string_view text) {
  for (std::size_t back = 1; back <= 3 && back <= text.size(); ++back) {
    const unsigned char byte = static_cast<unsigned char>(text[text.size() - back]);
    if ((byte & 0xC0) == 0x80) continue;  // a continuation byte: look further back
    const std::size_t wants = byte >= 0xF0 && byte <= 0xF4   ? 4
                              : byte >= 0xE0 && byte <= 0xEF ? 3
                              : byte >= 0xC2 && byte <= 0xDF ? 2
                                                             : 0;
    return wants > back ? text.size() - back : text.size();
  }
  return text.size();
}

}  // namespace utf8
