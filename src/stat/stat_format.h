// How twqueuestat writes times and orders destinations, whatever the format.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "stat/queue_stats.h"

// An age for people: "45m" below an hour, "3h12m" below a day, "2d4h".
std::string AgeText(std::int64_t seconds);

// A time as ISO 8601 in UTC: "2026-12-12T08:30:00Z"; held within the years
// 0000 to 9999.
std::string IsoTime(std::int64_t secondsSince1970);

enum class SortKey { Count, Oldest, Name };

// The destinations in the order asked for: most messages first, the oldest
// message first, or by name; ties by name, without regard to letter case
// first and then by bytes, so the order never depends on the scan.
std::vector<const DestinationStats*> SortedDestinations(const QueueStats& stats, SortKey key);
