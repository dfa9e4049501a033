/*
 * Builds a QueueStats from one scan of the outbound queue. For each command file, the scan
 * callback works out a queued time and age and asks the hooks' keep for a verdict. A kept file is
 * counted in its destination's row and the totals, and also in its kind's row when it names no
 * destination. Files the filter cannot judge go to separate undecided counts. After the scan, the
 * rows are matched to the tally's entries in the tally's order. The entry with an empty name
 * becomes the unprocessed row; the others are listed as destinations. A progress hook returning
 * false stops the scan.
 */
#include "stat/scan/queue_stats.h"

#include <cstdint>

#include "queue/queue_message.h"

// Indexed by the int value of UnprocessedKind, in its order. ParseStateList matches --state items
// against these keys.
const char* const kUnprocessedKindKeys[kUnprocessedKinds] = {"no_destination", "unreadable", "busy",
                                                             "not_a_file", "vanished"};
const char* const kUnprocessedKindLabels[kUnprocessedKinds] = {"(no destination)", "(unreadable)", "(busy)",
                                                               "(not a file)", "(vanished)"};
const char* const kUnreadableReasonTexts[kUnreadableReasons] = {"permission denied", "could not be opened",
                                                                "read error"};

namespace {

// The earlier of the two times where both are known.
platform::FileTime QueuedTime(const platform::FileFacts& facts) {
  // Without a creation time the written time is used, known or not. With created 100 and written
  // 90, the file was queued at 90.
  if (!facts.created.known) return facts.written;
  if (!facts.written.known || facts.created.seconds < facts.written.seconds) return facts.created;
  return facts.written;
}

// Counts one file in a row; `queued` and `age` are the file's, worked out
// once by the caller.
void Count(DestinationStats* row, const QueueMessage& file, bool hasState, platform::FileTime queued,
           std::int64_t age) {
  ++row->count;
  if (hasState) {
    // A negative status code casts to a large unsigned value, so it lands in otherStates with
    // every code past the categories.
    const std::uint32_t category = static_cast<std::uint32_t>(file.statusCode);
    if (category < kStatusCategories)
      ++row->states[category];
    else
      ++row->otherStates;
  }
  const platform::FileTime written = file.facts.written;
  // lastWritten holds the latest written time; the written flag says whether any file had one at
  // all.
  if (written.known && (!row->written || written.seconds > row->lastWritten))
    row->lastWritten = written.seconds;
  row->written = row->written || written.known;
  if (!queued.known) return;
  const std::int64_t when = queued.seconds;
  // oldest and newest mean nothing until dated is set, so the first dated file sets both.
  if (!row->dated || when < row->oldest) row->oldest = when;
  if (!row->dated || when > row->newest) row->newest = when;
  row->dated = true;
  ++row->buckets[AgeBucket(age)];
}

UnprocessedKind KindOf(CommandFileState state) {
  switch (state) {
    case CommandFileState::Vanished: return UnprocessedKind::Vanished;
    case CommandFileState::NotAFile: return UnprocessedKind::NotAFile;
    case CommandFileState::Busy: return UnprocessedKind::Busy;
    // The kind counts only for a file naming no destination; a file read whole is then one that
    // has none.
    case CommandFileState::Read: return UnprocessedKind::NoDestination;
    // Any other state is counted as unreadable; CountReason tells Denied, OpenFailed and
    // ReadFailed apart.
    default: return UnprocessedKind::Unreadable;
  }
}

void CountReason(std::uint32_t (&reasons)[kUnreadableReasons], CommandFileState state) {
  switch (state) {
    case CommandFileState::Denied: ++reasons[static_cast<int>(UnreadableReason::Denied)]; break;
    case CommandFileState::OpenFailed: ++reasons[static_cast<int>(UnreadableReason::OpenFailed)]; break;
    case CommandFileState::ReadFailed: ++reasons[static_cast<int>(UnreadableReason::ReadFailed)]; break;
    // A state without a reason of its own adds nothing.
    default: break;
  }
}

// Counts a file the filters take: in the whole queue's ages, its
// destination's row, the totals and, where it names none, its kind.
void Counted(QueueStats* stats, const DestinationEntry* entry, const SeenMessage& seen) {
  // The row first: where memory runs out making it, nothing of this file
  // is counted anywhere, and every count stops at the same file.
  DestinationStats& row = stats->rows[entry];
  const QueueMessage& file = seen.file;
  // Ages feed the whole queue's figures only when a queued time is known.
  if (seen.queued.known) {
    ++stats->datedFiles;
    if (file.facts.created.known) ++stats->createdFiles;
    stats->ageSum += static_cast<double>(seen.age);
    // Walks the limits from the largest down and stops at the first one the age passes. An age
    // exactly at a limit counts under it, and the break is right only while the limits ascend.
    for (int limit = kAgeBuckets - 2; limit >= 0; --limit) {
      if (seen.age > std::int64_t{kAgeBucketLimits[limit]} * 60) break;
      ++stats->agesAtMost[limit];
    }
  }
  // seen.named is passed as hasState, so only a named file's status code is tallied.
  Count(&row, file, seen.named, seen.queued, seen.age);
  Count(&stats->totals, file, seen.named, seen.queued, seen.age);
  if (!seen.named) {
    // Kind rows never count states, since these files name none.
    Count(&stats->kinds[static_cast<int>(seen.kind)], file, false, seen.queued, seen.age);
    CountReason(stats->unreadableReasons, file.fileState);
  }
}

}  // namespace

int AgeBucket(std::int64_t ageSeconds) {
  int bucket = 0;
  while (bucket < kAgeBuckets - 1 && ageSeconds >= std::int64_t{kAgeBucketLimits[bucket]} * 60) ++bucket;
  return bucket;
}

std::string WithoutDescriptors(const QueueStats& stats) {
  return "ran out of file descriptors: " + std::to_string(stats.outcome.withoutDescriptors) + " of " +
         std::to_string(stats.seen) + " command files could not be opened";
}

std::string QueueFolderProblem(const std::string& queueDirectory, platform::PathForm form) {
  std::string reason;
  switch (platform::FolderStateOf(queueDirectory.c_str(), form, &reason)) {
    case platform::FolderState::Folder: return "";
    case platform::FolderState::Missing: return "no queue folder at " + queueDirectory;
    case platform::FolderState::NotAFolder: return "the queue folder " + queueDirectory + " is not a folder";
    case platform::FolderState::Unreachable:
      return "cannot reach the queue folder " + queueDirectory + ": " + reason;
  }
  return "";
}

std::string WhyScanFailed(const QueueStats& stats) {
  // Running out of descriptors is reported before an unreadable folder.
  if (stats.outcome.withoutDescriptors > 0) return WithoutDescriptors(stats);
  if (stats.outcome.end == ScanEnd::FolderUnreadable)
    return "cannot read the queue folder " + stats.queueDirectory + ": " + stats.outcome.folderReason;
  return "";
}

const char* QueuedFrom(const QueueStats& stats) {
  // "created" only when every dated file had a creation time; otherwise, including when no file
  // was dated, "written".
  return stats.datedFiles > 0 && stats.createdFiles == stats.datedFiles ? "created" : "written";
}

std::int64_t AgeSeconds(const QueueStats& stats, std::int64_t when) {
  // A time at or after the scan gives 0, so an age is never negative.
  if (when >= stats.scanTime) return 0;
  // The difference of two 64-bit times can pass the largest one.
  const std::uint64_t age = static_cast<std::uint64_t>(stats.scanTime) - static_cast<std::uint64_t>(when);
  // With scanTime INT64_MAX and when INT64_MIN, the unsigned difference is 2^64 − 1, which is
  // clamped to INT64_MAX.
  return age > static_cast<std::uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<std::int64_t>(age);
}

void CollectQueueStats(const std::string& queueDirectory, platform::PathForm form, std::int64_t scanTime,
                       QueueStats* stats, const ScanHooks& hooks) {
  stats->queueDirectory = queueDirectory;
  stats->scanTime = scanTime;
  EmptyDestinationList();
  // The scan is twqueuediag's: the tally finds a destination whatever its
  // letter case, and its entry leads to the row of ages kept here. A file
  // the filter leaves out gets no row: a destination without one is not
  // shown.
  QueueMessage message;
  ScanOutboundQueue(
      CommandFilePattern(queueDirectory), form, message, &stats->outcome,
      [stats, &hooks](const QueueMessage& file, const DestinationEntry* entry, std::int64_t listed) {
        // A file that got no descriptor is only counted as seen, never judged.
        // stopWithoutDescriptors ends the scan at the first one.
        if (file.fileState == CommandFileState::NoDescriptors) {
          ++stats->seen;
          return !hooks.stopWithoutDescriptors &&
                 (!hooks.progress || hooks.progress(static_cast<std::int64_t>(stats->seen), listed));
        }
        const platform::FileTime queued = QueuedTime(file.facts);
        const bool named = !file.destinationDomain.empty();
        const SeenMessage seen{file, named, KindOf(file.fileState), queued,
                               AgeSeconds(*stats, queued.seconds)};
        // Without a keep hook, every file is counted.
        const Verdict verdict = hooks.keep ? hooks.keep(seen) : Verdict::Count;
        if (verdict == Verdict::Count) Counted(stats, entry, seen);
        // Includes CannotTell files, so an undated file is counted either here or in the ages.
        if (verdict != Verdict::Count && !queued.known) ++stats->undatedLeftOut;
        if (verdict == Verdict::CannotTell) {
          ++stats->unjudged;
          // The undecided row holds no states, since the file's status code is not known.
          Count(&stats->undecided, file, false, queued, AgeSeconds(*stats, queued.seconds));
          CountReason(stats->undecidedReasons, file.fileState);
          if (file.fileState == CommandFileState::Busy) ++stats->undecidedBusy;
        }
        // seen rises before progress is called, so progress gets a count that includes this file.
        // Only files counted reach the counted hook.
        ++stats->seen;
        if (verdict == Verdict::Count && hooks.counted) hooks.counted(seen);
        return !hooks.progress || hooks.progress(static_cast<std::int64_t>(stats->seen), listed);
      },
      [&hooks](std::int64_t listed) {
        // Before the first file, progress gets 0 and the number listed; its answer is not used
        // here.
        if (hooks.progress) hooks.progress(0, listed);
      },
      true);
  auto& rows = stats->rows;
  // Rows come out in the tally's order, not the map's.
  for (const DestinationEntry* entry = g_tally.head; entry; entry = entry->next) {
    const auto row = rows.find(entry);
    if (row == rows.end()) continue;  // counted by the tally, not here: memory ran out between
    row->second.name = entry->name;
    // The entry with an empty name gathers the files naming no destination, and its row is copied.
    // The destinations point into stats->rows, so they hold only while those rows remain.
    if (entry->name.empty())
      stats->unprocessed = row->second;
    else
      stats->destinations.push_back(&row->second);
  }
}
