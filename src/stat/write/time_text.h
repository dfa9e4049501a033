// How twqueuestat writes times and ages, whatever the format.
#pragma once

#include <cstdint>
#include <string>

// An age for people: "45m" below an hour, "3h12m" below a day, "2d4h".
std::string AgeText(std::int64_t seconds);

// A time as ISO 8601 in UTC: "2026-12-12T08:30:00Z"; held within the years
// 0000 to 9999.
std::string IsoTime(std::int64_t secondsSince1970);
