/*
 * Makes a destination name printable: control bytes become '?', and for HTML the five markup
 * characters also become entities.
 */
#include "report/display_name.h"

namespace {

char ShownByte(char c) {
  const unsigned char byte = static_cast<unsigned char>(c);
  // Bytes from 0x80 up are kept, so multi-byte names pass through unchanged.
  return byte < 0x20 || byte == 0x7F ? '?' : c;
}

}  // namespace

std::string ConsoleName(const std::string& name) {
  std::string shown = name;
  for (char& c : shown) c = ShownByte(c);
  return shown;
}

std::string HtmlName(const std::string& name) {
  std::string html;
  html.reserve(name.size());
  for (const char c : name) {
    const char shown = ShownByte(c);
    switch (shown) {
      case '&': html += "&amp;"; break;
      case '<': html += "&lt;"; break;
      case '>': html += "&gt;"; break;
      case '"': html += "&quot;"; break;
      case '\'': html += "&#39;"; break;
      default: html += shown;
    }
  }
  return html;
}
