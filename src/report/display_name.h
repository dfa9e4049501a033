// A destination name comes from remote senders' mail: before it is shown it
// loses every control byte, and in the report it is HTML-escaped, so it can
// become neither a terminal escape nor markup.
#pragma once

#include <string>

// The name with each byte below 0x20 and the byte 0x7F shown as '?'.
std::string ConsoleName(const std::string& name);

// ConsoleName, with & < > " ' written as HTML entities.
std::string HtmlName(const std::string& name);
