#include <cstdio>
#include <string>

#include "platform/platform.h"
#include "stat/stat_output.h"

namespace {

// RFC 4180: a field with a comma, a quote or a line break is quoted, its
// quotes doubled; the bytes are the command file's own.
std::string Field(std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return std::string(text);
  std::string quoted = "\"";
  for (const char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

// A write time and its age at the scan; both empty for a row without times.
std::string TimeAndAge(const QueueStats& stats, const DestinationStats& row, std::int64_t writeTime) {
  if (!row.dated) return ",";
  return IsoTime(writeTime) + "," + std::to_string(AgeSeconds(stats, writeTime));
}

void Line(const QueueStats& stats, const DestinationStats& row) {
  std::string line = Field(row.name) + "," + std::to_string(row.count);
  line += "," + TimeAndAge(stats, row, row.oldest);
  line += "," + TimeAndAge(stats, row, row.newest);
  for (const std::uint32_t bucket : row.buckets) line += "," + std::to_string(bucket);
  for (const std::uint32_t state : row.states) line += "," + std::to_string(state);
  line += "," + std::to_string(row.otherStates) + "\r\n";
  std::fwrite(line.data(), 1, line.size(), stdout);
}

}  // namespace

void WriteStatCsv(const QueueStats& stats, const StatOptions& options) {
  // The CR LF line ends below are the format's own, on Windows too.
  platform::UseBinaryStandardOutput();
  std::string header = "destination,count,oldest,oldest_age_seconds,newest,newest_age_seconds";
  for (const int limit : kAgeBucketLimits) header += ",age_under_" + std::to_string(limit) + "m";
  header += ",age_" + std::to_string(kAgeBucketLimits[kAgeBuckets - 2]) + "m_or_more";
  for (int code = 0; code < kStatusCategories; ++code) header += ",state_" + std::to_string(code);
  header += ",state_other\r\n";
  std::fputs(header.c_str(), stdout);
  for (const DestinationStats* row : ShownDestinations(stats, options)) Line(stats, *row);
  // The files that name no destination: the line with an empty destination.
  if (stats.unprocessed.count > 0) Line(stats, stats.unprocessed);
}
