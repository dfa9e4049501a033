// The delivery states and the kinds of what names no destination, in the
// words every output uses.
#pragma once

#include <cstdint>
#include <string>

#include "stat/scan/queue_stats.h"

// A status code's text as the report gives it (0 to 10), or that the code
// is outside the known states.
std::string StatusText(std::int64_t code);

// Why an entry names no destination, in words: "could not be read".
extern const char* const kUnprocessedKindTexts[kUnprocessedKinds];
