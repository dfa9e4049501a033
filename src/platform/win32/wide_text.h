// Text at the Windows boundary: the tool keeps UTF-8 (or, in twqueuediag,
// the ANSI code page's bytes); wide functions and the console take UTF-16.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// Where characters go, a piece at a time.
struct WideSink {
  void (*put)(void* context, const wchar_t* characters, std::size_t count);
  void* context;
};

// `text` as characters: UTF-8 read as UTF-8, and each run of bytes that is
// not UTF-8 through the ANSI code page, so that a name the server or a
// folder wrote in the code page shows as it was meant, never as garbage.
// Uses no memory of the heap, so the deadline's thread may call it.
void PutCharacters(std::string_view text, WideSink sink);

// PutCharacters into a string, for a wide function's name argument.
std::wstring WideOf(std::string_view text);

// What a wide function gave, as UTF-8 (a lone surrogate as U+FFFD).
std::string Utf8Of(const wchar_t* text, std::size_t length);

}  // namespace platform
