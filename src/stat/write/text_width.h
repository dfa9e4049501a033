// How much of a terminal's line text takes: a character's columns as
// utf8proc counts them (East Asian wide characters 2, combining marks 0),
// the same on Linux and on Windows.
#pragma once

#include <cstddef>
#include <string_view>

// The columns `text` takes on a terminal. A byte that is not part of valid
// UTF-8 counts as one column (the '?' it is shown as).
std::size_t DisplayColumns(std::string_view text);

// The longest start of `text` that takes at most `columns` columns, never
// ending inside a character or between a character and the marks that
// belong to it (a grapheme cluster).
std::string_view FitColumns(std::string_view text, std::size_t columns);
