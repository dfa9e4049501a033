#include "stat/write/name_text.h"

#include "common/utf8.h"

namespace {

bool IsControl(unsigned long code) {
  return code < 0x20 || (code >= 0x7F && code <= 0x9F) || code == 0x2028 || code == 0x2029;
}

// Characters that change how the text around them shows without showing
// themselves, so that a name could show as another: zero-width spaces and
// joiners, the direction marks, embeddings, overrides and isolates, the
// byte-order mark.
bool IsInvisibleFormat(unsigned long code) {
  return (code >= 0x200B && code <= 0x200F) || (code >= 0x202A && code <= 0x202E) ||
         (code >= 0x2066 && code <= 0x2069) || code == 0xFEFF;
}

bool IsControlOrInvisible(unsigned long code) { return IsControl(code) || IsInvisibleFormat(code); }

// Each valid code point kept, but those `hidden` takes, which become '?';
// each byte that starts none becomes `invalid`.
std::string Recode(std::string_view name, std::string_view invalid, bool (*hidden)(unsigned long) = nullptr) {
  std::string text;
  text.reserve(name.size());
  unsigned long code;
  for (std::size_t i = 0, length; i < name.size(); i += length) {
    length = utf8::NextCodePoint(name, i, &code);
    if (length == 0) {
      text += invalid;
      length = 1;
    } else if (hidden && hidden(code)) {
      text += '?';
    } else {
      text.append(name, i, length);
    }
  }
  return text;
}

}  // namespace

bool IsUtf8(std::string_view text) {
  unsigned long code;
  for (std::size_t i = 0, length; i < text.size(); i += length)
    if ((length = utf8::NextCodePoint(text, i, &code)) == 0) return false;
  return true;
}

std::string ShownName(std::string_view name) {
  std::string shown = Recode(name, "?", IsControlOrInvisible);
  if (!shown.empty() && shown[0] == '(') shown[0] = '?';
  return shown;
}

std::string CheckName(std::string_view name) {
  std::string shown = ShownName(name);
  for (char& c : shown)
    if (c == '|') c = '?';
  return shown;
}

std::string CsvText(std::string_view name) {
  // A leading '(' marks the tool's own rows.
  const bool formula = !name.empty() && std::string_view("=+-@\t\r(").find(name[0]) != std::string_view::npos;
  return (formula ? "'" : "") + Recode(name, "\xEF\xBF\xBD", IsInvisibleFormat);
}

std::string Utf8Text(std::string_view name) { return Recode(name, "\xEF\xBF\xBD"); }

std::string Hex(std::string_view bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  for (const char byte : bytes) {
    hex.push_back(digits[static_cast<unsigned char>(byte) >> 4]);
    hex.push_back(digits[static_cast<unsigned char>(byte) & 15]);
  }
  return hex;
}

std::string CsvField(std::string_view name) {
  const std::string text = CsvText(name);
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (const char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

std::string CutUtf8(const std::string& text, std::size_t bytes) {
  if (text.size() <= bytes) return text;
  while (bytes > 0 && (static_cast<unsigned char>(text[bytes]) & 0xC0) == 0x80) --bytes;
  return text.substr(0, bytes);
}
