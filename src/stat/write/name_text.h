// Destination names come from remote senders' mail. Each output shows them
// so that no name can become a terminal escape, a line of its own, a row
// of the tool's own, performance data or a spreadsheet formula.
#pragma once

#include <string>
#include <string_view>

// Whether the bytes are UTF-8 as JSON must carry it (no overlong forms, no
// surrogates, nothing past U+10FFFF).
bool IsUtf8(std::string_view text);

// For a person at a terminal: each control character (C0, DEL, C1), line
// or paragraph separator (U+2028, U+2029), invisible format character
// (zero-width spaces and joiners, direction marks, embeddings, overrides
// and isolates: U+200B-U+200F, U+202A-U+202E, U+2066-U+2069, U+FEFF) and
// byte that is not part of valid UTF-8 becomes '?'; so does a leading '(',
// which marks the tool's own rows ("(total)", "(unreadable)" ...) and so no
// name may take.
std::string ShownName(std::string_view name);

// ShownName for a monitoring check's lines, where '|' would start
// performance data: it becomes '?' too.
std::string CheckName(std::string_view name);

// UTF-8, as JSON and Prometheus carry it: bytes that are not valid UTF-8
// become U+FFFD.
std::string Utf8Text(std::string_view name);

// For CSV: bytes that are not valid UTF-8 become U+FFFD, an invisible
// format character '?' (a spreadsheet shows them as a terminal does), and a
// cell that a spreadsheet would take for a formula (starting with = + - @, a tab or a
// carriage return), or a reader for one of the tool's own rows (starting
// with '('), gets a leading apostrophe.
std::string CsvText(std::string_view name);

// A CSV cell (RFC 4180) of CsvText: quoted, its quotes doubled, where it
// holds a comma, a quote or a line break.
std::string CsvField(std::string_view name);

// The bytes in hexadecimal, two lower-case digits each.
std::string Hex(std::string_view bytes);

// `text` cut to at most `bytes`, never inside a UTF-8 character.
std::string CutUtf8(const std::string& text, std::size_t bytes);
