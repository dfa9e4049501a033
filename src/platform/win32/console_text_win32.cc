// Text for people on Windows: into a console as characters, into a file or
// a pipe as the bytes the tool wrote.
#include <windows.h>

#include <io.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>

#include "common/utf8.h"
#include "platform/platform.h"
#include "platform/win32/wide_text.h"

namespace platform {

namespace {

// A console handle under the stream, or null where it is a file, a pipe
// or a device that is no console.
HANDLE ConsoleUnder(std::FILE* stream) {
  const int fd = _fileno(stream);
  const HANDLE handle = fd >= 0 ? reinterpret_cast<HANDLE>(_get_osfhandle(fd)) : INVALID_HANDLE_VALUE;
  DWORD mode = 0;
  return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) ? handle : nullptr;
}

struct ConsoleWrite {
  HANDLE console;
  bool failed = false;
};

void PutToConsole(void* context, const wchar_t* characters, std::size_t count) {
  auto* write = static_cast<ConsoleWrite*>(context);
  while (count > 0 && !write->failed) {
    // Older consoles take at most 64 KB in one call.
    const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(count, 8192));
    DWORD written = 0;
    if (!WriteConsoleW(write->console, characters, piece, &written, nullptr) || written == 0) {
      write->failed = true;
      return;
    }
    characters += written;
    count -= written;
  }
}

// What standard output and standard error are, asked once, and the start
// of a character a write ended in, kept for the next.
struct StandardStream {
  bool asked = false;
  HANDLE console = nullptr;
  std::string unfinished;
};
StandardStream standardStreams[3];

}  // namespace

bool WriteText(std::FILE* stream, std::string_view text) {
  const int fd = _fileno(stream);
  StandardStream other;
  StandardStream& state = fd >= 0 && fd <= 2 ? standardStreams[fd] : other;
  if (!state.asked) {
    state.console = ConsoleUnder(stream);
    state.asked = true;
  }
  if (!state.console) {
    errno = 0;
    return std::fwrite(text.data(), 1, text.size(), stream) == text.size();
  }
  // What went through the stream's buffer goes first.
  std::fflush(stream);
  std::string joined;
  if (!state.unfinished.empty()) {
    joined = state.unfinished;
    joined.append(text);
    text = joined;
  }
  const std::size_t whole = utf8::UnfinishedTail(text);
  ConsoleWrite write{state.console};
  PutCharacters(text.substr(0, whole), {PutToConsole, &write});
  state.unfinished.assign(text.substr(whole));
  if (write.failed) errno = EIO;
  return !write.failed;
}

void WriteNow(std::FILE* stream, const char* text, std::size_t length) {
  if (const HANDLE console = ConsoleUnder(stream)) {
    ConsoleWrite write{console};
    PutCharacters(std::string_view(text, length), {PutToConsole, &write});
    return;
  }
  const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
  while (length > 0) {
    DWORD written = 0;
    if (!WriteFile(handle, text, static_cast<DWORD>(length), &written, nullptr) || written == 0) return;
    text += written;
    length -= written;
  }
}

}  // namespace platform
