/*
 * Converts text between the tool's byte strings and Windows UTF-16. PutCharacters walks the bytes
 * and turns each UTF-8 code point into one or two UTF-16 units. It turns each run of non-UTF-8
 * bytes into characters through the ANSI code page. The results collect in a stack buffer that
 * hands whole pieces to the caller's sink, and WideOf points that sink at a std::wstring. Utf8Of
 * goes the other way with two WideCharToMultiByte calls, the first to size the result and the
 * second to fill it.
 */
#include "platform/win32/wide_text.h"

#include <windows.h>

#include "common/utf8.h"

namespace platform {

namespace {

// Characters gathered on the stack and handed on when the room runs out.
class Gathered {
 public:
  explicit Gathered(WideSink sink) : sink_(sink) {}
  ~Gathered() { Flush(); }
  Gathered(const Gathered&) = delete;
  Gathered& operator=(const Gathered&) = delete;

  // Flushes first when fewer than `wanted` units are left, so the returned pointer always has that
  // much room; the caller then reports how many units it wrote through Took.
  wchar_t* Room(std::size_t wanted) {
    if (used_ + wanted > kRoom) Flush();
    return buffer_ + used_;
  }
  void Took(std::size_t count) { used_ += count; }
  void Flush() {
    if (used_ > 0) sink_.put(sink_.context, buffer_, used_);
    used_ = 0;
  }

 private:
  static constexpr std::size_t kRoom = 512;
  WideSink sink_;
  wchar_t buffer_[kRoom];
  std::size_t used_ = 0;
};

}  // namespace

void PutCharacters(std::string_view text, WideSink sink) {
  Gathered out(sink);
  constexpr std::size_t kLongestRun = 128;
  unsigned long code;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = utf8::NextCodePoint(text, i, &code);
    if (length > 0) {
      wchar_t* room = out.Room(2);
      if (code < 0x10000) {
        room[0] = static_cast<wchar_t>(code);
        out.Took(1);
      } else {
        // Above the basic plane the 20 bits left become a surrogate pair: U+1F600 leaves 0xF600,
        // which gives high 0xD83D and low 0xDE00.
        code -= 0x10000;
        room[0] = static_cast<wchar_t>(0xD800 + (code >> 10));
        room[1] = static_cast<wchar_t>(0xDC00 + (code & 0x3FF));
        out.Took(2);
      }
      i += length;
      continue;
    }
    // A run of bytes that are not UTF-8, taken together: a double-byte code
    // page's pairs stay pairs.
    std::size_t end = i + 1;
    while (end < text.size() && end - i < kLongestRun && utf8::NextCodePoint(text, end, &code) == 0) ++end;
    wchar_t* room = out.Room(kLongestRun);
    const int made = MultiByteToWideChar(CP_ACP, 0, text.data() + i, static_cast<int>(end - i), room,
                                         static_cast<int>(kLongestRun));
    // A run the code page cannot convert adds nothing and is skipped whole.
    if (made > 0) out.Took(static_cast<std::size_t>(made));
    i = end;
  }
}

std::wstring WideOf(std::string_view text) {
  std::wstring wide;
  wide.reserve(text.size());
  PutCharacters(text, {[](void* context, const wchar_t* characters, std::size_t count) {
                         static_cast<std::wstring*>(context)->append(characters, count);
                       },
                       &wide});
  return wide;
}

std::string Utf8Of(const wchar_t* text, std::size_t length) {
  if (length == 0) return std::string();
  const int size =
      WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
  if (size <= 0) return std::string();
  std::string narrow(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), &narrow[0], size, nullptr, nullptr);
  return narrow;
}

}  // namespace platform
