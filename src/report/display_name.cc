#include "report/display_name.h"

std::string ConsoleName(const std::string& name) {
  std::string shown = name;
  for (char& c : shown) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) c = '?';
  }
  return shown;
}

std::string HtmlName(const std::string& name) {
  std::string html;
  html.reserve(name.size());
  for (const char c : ConsoleName(name)) {
    switch (c) {
      case '&': html += "&amp;"; break;
      case '<': html += "&lt;"; break;
      case '>': html += "&gt;"; break;
      case '"': html += "&quot;"; break;
      case '\'': html += "&#39;"; break;
      default: html += c;
    }
  }
  return html;
}
