// twqueuestat's outputs, each written to standard output.
#pragma once

#include "stat/queue_stats.h"
#include "stat/stat_options.h"

// An aligned table: a totals row, a row per destination, the unprocessed row.
void WriteStatText(const QueueStats& stats, const StatOptions& options);

// One JSON document (the README describes its fields).
void WriteStatJson(const QueueStats& stats, const StatOptions& options);

// RFC 4180: a header line and a line per destination.
void WriteStatCsv(const QueueStats& stats, const StatOptions& options);

// The Prometheus text exposition format, for a textfile collector.
void WriteStatPrometheus(const QueueStats& stats, const StatOptions& options);

// The same for a scan that could not be made (no queue, a folder that
// cannot be listed, a timeout): only that it failed, and when.
void WriteFailedScanPrometheus(std::int64_t scanTime);

// The line of a monitoring plugin and the destinations past a threshold;
// returns the exit status: 0 OK, 1 WARNING, 2 CRITICAL.
int WriteStatCheck(const QueueStats& stats, const StatOptions& options);

// --list: the header line the format has (none for JSON Lines and the
// paths alone), then a line per message counted; `folder` is the queue's
// path in the system's own form, ending in a separator.
void WriteListHead(const StatOptions& options);
void WriteListLine(const SeenMessage& message, const std::string& folder, const StatOptions& options);

// The rows the options show, in their order, --top applied.
std::vector<const DestinationStats*> ShownDestinations(const QueueStats& stats, const StatOptions& options);
