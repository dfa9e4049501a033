// Which messages twqueuestat counts or lists: by destination, by how long
// they have waited and by delivery state. Filters of different kinds must
// all match; of the patterns of --domain, and of the items of --state, any
// one is enough.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "stat/scan/queue_stats.h"

// Status codes from `first` to `last`, both included.
struct StateRange {
  std::int64_t first = 0;
  std::int64_t last = 0;
};

struct MessageFilter {
  std::vector<std::string> domains;  // wildcard patterns, as given
  // Seconds a message has waited at the scan: at least olderThan, less
  // than newerThan, so that the two split the queue; -1: not given.
  std::int64_t olderThan = -1;
  std::int64_t newerThan = -1;
  std::string olderText, newerText;  // as given, for saying them
  std::vector<std::string> stateTexts;
  std::vector<StateRange> codes;
  bool kinds[kUnprocessedKinds] = {};
  bool byState = false;

  bool Any() const { return !domains.empty() || ByAge() || byState; }
  bool ByAge() const { return olderThan >= 0 || newerThan >= 0; }
};

// The longest duration, interval or timeout taken: a year. A longer one is
// a slip of the keyboard, never what a filter or a schedule means.
constexpr std::int64_t kLongestSeconds = 366 * 86400;

// "90s", "45m", "6h", "2d", or several of them ("1h30m"), in seconds, at
// most kLongestSeconds; false with *problem in words otherwise.
bool ParseDuration(const std::string& text, std::int64_t* seconds, std::string* problem);

// Adds a list of states ("0,3-5,unreadable") to the filter: status codes,
// ranges of them, and the kinds of what names no destination by name
// ("unprocessed" for all of them).
bool ParseStateList(const std::string& text, MessageFilter* filter, std::string* problem);

// `*` any run of characters, `?` any one, letter case ignored.
bool DomainMatches(std::string_view pattern, std::string_view name);

// What the filter makes of the message. A message without a destination
// matches no domain pattern; one without a queued time, no age. One that
// could not be read (or is held by the server) has a destination and a
// state that are not known: where a pattern or a status code would decide,
// the filter cannot tell.
Verdict Judge(const MessageFilter& filter, const SeenMessage& message);

inline bool Matches(const MessageFilter& filter, const SeenMessage& message) {
  return Judge(filter, message) == Verdict::Count;
}

// The hooks of a scan that counts what `filter` takes: every file when it
// is empty. The filter must outlive the scan.
ScanHooks FilteredBy(const MessageFilter& filter);

// The filters for people: "domain *.example or b.test; older than 2d;
// state 0,3-5"; empty when there are none. Patterns shown as `shown` makes
// them safe for the output at hand; as given without it (the format
// escapes them itself).
std::string FiltersInWords(const MessageFilter& filter, std::string (*shown)(std::string_view) = nullptr);
