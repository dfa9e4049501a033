// What each status category of a command file means, in the report's words.
#pragma once

#include <cstddef>

#include "tally/destination_tally.h"

extern const char* const StatusMessageCatalogue[kStatusCategories];

// Room a caller gives GetStatusMessage: the longest text and its terminator.
constexpr std::size_t kStatusMessageSize = 120;

// Copies the text of a delivery failure (category 1 to 10) into `buffer` of
// kStatusMessageSize bytes and returns it.
const char* GetStatusMessage(int category, char* buffer);
