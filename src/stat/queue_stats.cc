#include "stat/queue_stats.h"

#include "driver/queue_scan.h"
#include "queue/queue_message.h"

namespace {

void Count(DestinationStats* row, std::int32_t status, std::int64_t writeTime, std::int64_t age) {
  ++row->count;
  const std::uint32_t category = static_cast<std::uint32_t>(status);
  if (category < kStatusCategories)
    ++row->states[category];
  else
    ++row->otherStates;
  if (writeTime == 0) return;  // never opened: no time
  if (!row->dated || writeTime < row->oldest) row->oldest = writeTime;
  if (!row->dated || writeTime > row->newest) row->newest = writeTime;
  row->dated = true;
  int bucket = 0;
  while (bucket < kAgeBuckets - 1 && age >= kAgeBucketLimits[bucket] * 60) ++bucket;
  ++row->buckets[bucket];
}

}  // namespace

std::int64_t AgeSeconds(const QueueStats& stats, std::int64_t writeTime) {
  return writeTime < stats.scanTime ? stats.scanTime - writeTime : 0;
}

void CollectQueueStats(const std::string& queueDirectory, std::int64_t scanTime, QueueStats* stats) {
  stats->queueDirectory = queueDirectory;
  stats->scanTime = scanTime;
  EmptyDestinationList();
  // The scan is twqueuediag's: the tally finds a destination whatever its
  // letter case, and its entry leads to the row of ages kept here.
  QueueMessage message;
  ScanOutboundQueue(queueDirectory + "\\*.MAI", message, &stats->memoryRanOut,
                    [stats](const QueueMessage& file, const DestinationEntry* entry) {
                      const std::int64_t age = AgeSeconds(*stats, file.writeTime);
                      Count(&stats->rows[entry], file.statusCode, file.writeTime, age);
                      Count(&stats->totals, file.statusCode, file.writeTime, age);
                    });
  auto& rows = stats->rows;
  for (const DestinationEntry* entry = g_tally.head; entry; entry = entry->next) {
    const auto row = rows.find(entry);
    if (row == rows.end()) continue;  // counted by the tally, not here: memory ran out between
    row->second.name = entry->name;
    if (entry->name.empty())
      stats->unprocessed = row->second;
    else
      stats->destinations.push_back(&row->second);
  }
}
