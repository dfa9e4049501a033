/*
 * Formats as printf does and hands the text to platform::WriteText, trying a 256-byte stack buffer
 * first.
 */
#include "report/console_text.h"

#include <cstdarg>
#include <string>

#include "platform/platform.h"

void PrintText(std::FILE* stream, const char* format, ...) {
  char small[256];
  std::va_list arguments;
  va_start(arguments, format);
  const int length = std::vsnprintf(small, sizeof small, format, arguments);
  va_end(arguments);
  if (length < 0) return;
  if (static_cast<std::size_t>(length) < sizeof small) {
    platform::WriteText(stream, std::string_view(small, static_cast<std::size_t>(length)));
    return;
  }
  // Too long for the stack buffer: the argument list is restarted and the text is formatted again
  // into exact room, then its terminator is dropped.
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  va_start(arguments, format);
  std::vsnprintf(&text[0], text.size(), format, arguments);
  va_end(arguments);
  text.pop_back();
  platform::WriteText(stream, text);
}
