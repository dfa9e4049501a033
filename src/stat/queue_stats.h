// The queue in numbers: per destination the count, the delivery states and
// the ages of its messages, from one pass over the command files with the
// same listing, reader and tally as twqueuediag.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "tally/destination_tally.h"

// Age buckets in minutes, doubling: a message falls into the first bucket
// its age is below; older than the last, into one more.
constexpr int kAgeBucketLimits[] = {5, 10, 20, 40, 80, 160, 320, 640, 1280};
constexpr int kAgeBuckets = sizeof kAgeBucketLimits / sizeof kAgeBucketLimits[0] + 1;

struct DestinationStats {
  // The tally's name, which lives as long as the process; empty: the files
  // that name no destination.
  std::string_view name;
  std::uint32_t count = 0;
  std::uint32_t states[kStatusCategories] = {};
  std::uint32_t otherStates = 0;  // status codes outside 0 to 10
  bool dated = false;             // at least one message had a write time
  std::int64_t oldest = 0;        // write times, seconds since 1970 UTC
  std::int64_t newest = 0;
  std::uint32_t buckets[kAgeBuckets] = {};
};

struct QueueStats {
  std::string queueDirectory;  // as the tool names it
  std::int64_t scanTime = 0;   // seconds since 1970 UTC, when the scan began
  DestinationStats totals;     // everything, unprocessed included
  // A row per tally entry, found by the entry: a queue with a destination
  // per message keeps no more than the row itself per destination.
  std::unordered_map<const DestinationEntry*, DestinationStats> rows;
  std::vector<const DestinationStats*> destinations;  // newest destination first
  DestinationStats unprocessed;
  bool memoryRanOut = false;  // the counts stop where memory ran out
};

// The age of a write time at the scan, never below 0 (a clock ahead).
std::int64_t AgeSeconds(const QueueStats& stats, std::int64_t writeTime);

// Reads every command file of `queueDirectory` (a path in the tool's form).
void CollectQueueStats(const std::string& queueDirectory, std::int64_t scanTime, QueueStats* stats);
