#include "stat/write/time_text.h"

#include <cstdio>

std::string AgeText(std::int64_t seconds) {
  const std::int64_t minutes = seconds / 60;
  char text[48];
  if (minutes < 60)
    std::snprintf(text, sizeof text, "%lldm", static_cast<long long>(minutes));
  else if (minutes < 24 * 60)
    std::snprintf(text, sizeof text, "%lldh%lldm", static_cast<long long>(minutes / 60),
                  static_cast<long long>(minutes % 60));
  else
    std::snprintf(text, sizeof text, "%lldd%lldh", static_cast<long long>(minutes / (24 * 60)),
                  static_cast<long long>(minutes / 60 % 24));
  return text;
}

std::string IsoTime(std::int64_t secondsSince1970) {
  // Four digits of year are what ISO 8601 shows without an agreement:
  // a file stamped before year 0 or after 9999 shows that year's edge.
  constexpr std::int64_t kFirst = -62167219200;  // 0000-01-01T00:00:00Z
  constexpr std::int64_t kLast = 253402300799;   // 9999-12-31T23:59:59Z
  if (secondsSince1970 < kFirst) secondsSince1970 = kFirst;
  if (secondsSince1970 > kLast) secondsSince1970 = kLast;
  // Days to a civil date (the proleptic Gregorian calendar), so the text
  // never depends on the C library's time zone or time_t width.
  std::int64_t days = secondsSince1970 / 86400;
  std::int64_t rest = secondsSince1970 % 86400;
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  days += 719468;
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const std::int64_t dayOfEra = days - era * 146097;
  const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const std::int64_t monthIndex = (5 * dayOfYear + 2) / 153;
  const std::int64_t day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
  const std::int64_t month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
  const std::int64_t year = yearOfEra + era * 400 + (month <= 2);
  char text[64];
  std::snprintf(text, sizeof text, "%04lld-%02lld-%02lldT%02lld:%02lld:%02lldZ", static_cast<long long>(year),
                static_cast<long long>(month), static_cast<long long>(day),
                static_cast<long long>(rest / 3600), static_cast<long long>(rest / 60 % 60),
                static_cast<long long>(rest % 60));
  return text;
}
