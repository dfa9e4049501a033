// The queue in numbers: per destination the count, the delivery states and
// the ages of its messages, from one pass over the command files with the
// same listing, reader and tally as twqueuediag.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "driver/queue_scan.h"
#include "platform/platform.h"
#include "tally/destination_tally.h"

// Age buckets in minutes, doubling: a message falls into the first bucket
// its age is below; older than the last, into one more.
constexpr int kAgeBucketLimits[] = {5, 10, 20, 40, 80, 160, 320, 640, 1280};
constexpr int kAgeBuckets = sizeof kAgeBucketLimits / sizeof kAgeBucketLimits[0] + 1;

struct DestinationStats {
  // The tally's name, which lives as long as the tally's entries (a watch
  // releases them after each scan, with the rows); empty: the files that
  // name no destination.
  std::string_view name;
  std::uint32_t count = 0;
  // Delivery states, of messages that name a destination only.
  std::uint32_t states[kStatusCategories] = {};
  std::uint32_t otherStates = 0;  // status codes outside 0 to 10
  // Queued times, seconds since 1970 UTC: a message's is the earlier of its
  // command file's creation and last-write times, since rewriting a file
  // (the server does, as attempts fail) moves only the last-write time.
  bool dated = false;  // at least one message had a time
  std::int64_t oldest = 0;
  std::int64_t newest = 0;
  std::uint32_t buckets[kAgeBuckets] = {};
  // The newest last-write time: a destination whose files nobody has
  // touched for hours is one the server has stopped working on.
  bool written = false;
  std::int64_t lastWritten = 0;
};

// Why an entry of the queue folder names no destination. None of them has
// a delivery state.
enum class UnprocessedKind {
  NoDestination,  // read, but it names no destination
  Unreadable,     // could not be opened or read: permission, I/O error
  Busy,           // held open by the server without sharing, for now
  NotAFile,       // a directory, FIFO, socket, device or dangling link
  Vanished,       // gone between the listing and the open
};
constexpr int kUnprocessedKinds = 5;

// Each kind's name in JSON, CSV and the performance data, and its row label.
extern const char* const kUnprocessedKindKeys[kUnprocessedKinds];
extern const char* const kUnprocessedKindLabels[kUnprocessedKinds];

// Why command files could not be read, each counted.
enum class UnreadableReason { Denied, OpenFailed, ReadFailed };
constexpr int kUnreadableReasons = 3;
extern const char* const kUnreadableReasonTexts[kUnreadableReasons];

struct QueueStats {
  std::string queueDirectory;  // as the tool names it
  std::int64_t scanTime = 0;   // seconds since 1970 UTC, when the scan began
  DestinationStats totals;     // everything, unprocessed included
  // A row per tally entry, found by the entry: a queue with a destination
  // per message keeps no more than the row itself per destination.
  std::unordered_map<const DestinationEntry*, DestinationStats> rows;
  std::vector<const DestinationStats*> destinations;  // newest destination first
  DestinationStats unprocessed;                       // every kind together
  DestinationStats kinds[kUnprocessedKinds];
  std::uint32_t unreadableReasons[kUnreadableReasons] = {};
  // Messages with a queued time, and of them those whose file system gave a
  // creation time too; where it gave none, queued times are write times.
  std::uint64_t datedFiles = 0;
  std::uint64_t createdFiles = 0;
  // The whole queue's ages as a cumulative histogram: dated messages at
  // most each bucket limit old, and the sum of their ages in seconds.
  std::uint64_t agesAtMost[kAgeBuckets - 1] = {};
  double ageSum = 0;
  // Every file the scan visited, whether or not a filter took it; of those
  // the filter left out, the ones without a queued time to judge, and the
  // ones that could not be read to tell whether they match.
  std::uint64_t seen = 0;
  std::uint64_t undatedLeftOut = 0;
  std::uint64_t unjudged = 0;
  DestinationStats undecided;  // those files' ages: they may or may not have matched
  // Why those files could not be read: each reason, and the server holding them.
  std::uint32_t undecidedReasons[kUnreadableReasons] = {};
  std::uint32_t undecidedBusy = 0;
  double scanSeconds = 0;  // how long the scan took
  ScanOutcome outcome;     // how the scan ended
};

// Which clock the queued times come from: "created" where every dated file
// had a creation time, else "written".
const char* QueuedFrom(const QueueStats& stats);

// The age of a time at the scan: never below 0 (a clock ahead), and
// held at the largest number for a time absurdly far back.
std::int64_t AgeSeconds(const QueueStats& stats, std::int64_t when);

// After each command file, how many were read and how many the listing
// holds (-1: not known); false stops the scan there.
using ScanProgress = std::function<bool(std::int64_t read, std::int64_t listed)>;

// One command file as the scan saw it, with what the counts take from it.
struct SeenMessage {
  const QueueMessage& file;
  bool named;                 // it names a destination, and so has a state
  UnprocessedKind kind;       // why not, where it names none
  platform::FileTime queued;  // the earlier of its creation and last-write times
  std::int64_t age;           // seconds it has waited at the scan
};

// What a filter makes of a file: counted; left out; or left out though it
// might have matched, since it could not be read to tell (its destination
// and state unknown).
enum class Verdict { Count, LeaveOut, CannotTell };

struct ScanHooks {
  ScanProgress progress;
  // Whether a file is counted; null: every file.
  std::function<Verdict(const SeenMessage&)> keep;
  // Each file counted, as it is counted.
  std::function<void(const SeenMessage&)> counted;
  // Stop at the first file the run had no descriptor to open (a list: no
  // line after it could be trusted to be all).
  bool stopWithoutDescriptors = false;
};

// Reads every command file of `queueDirectory`, a path in the form given.
// A file the run had no descriptor to open is the run's limit, never the
// file's: it is in no count and no filter takes it (the outcome counts it).
void CollectQueueStats(const std::string& queueDirectory, platform::PathForm form, std::int64_t scanTime,
                       QueueStats* stats, const ScanHooks& hooks = {});

// The scan's words for command files it could not open for want of file
// descriptors: the tool's limit, which makes the scan no count of the queue.
std::string WithoutDescriptors(const QueueStats& stats);

// Why the queue folder, a path in the form given, cannot be scanned: it is
// not there, is no folder, or the system refuses to reach it (its words);
// empty when it is a folder. The one rule for the run and the watch.
std::string QueueFolderProblem(const std::string& queueDirectory, platform::PathForm form);

// Why a scan that ran gives no count of the queue to show: its folder
// could not be listed, or files could not be opened for want of
// descriptors; empty when it can be shown. The one rule for every output
// and the watch (a scan stopped by its caller is the caller's to say).
std::string WhyScanFailed(const QueueStats& stats);

// The age bucket of an age in seconds.
int AgeBucket(std::int64_t ageSeconds);
