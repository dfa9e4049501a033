// twqueuestat's writers. Each writes what it is given to the output it is
// handed and works nothing out: the view decides what is shown.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "stat/scan/queue_stats.h"
#include "stat/view/stat_view.h"
#include "stat/write/out.h"

// An aligned table: a totals row, a row per destination shown, the
// unprocessed rows.
void WriteText(const StatView& view, Out& out);

// One JSON document (the README describes its fields).
void WriteJson(const StatView& view, Out& out);

// RFC 4180: a header line and a line per destination.
void WriteCsv(const StatView& view, Out& out);

// The Prometheus text exposition format, for a textfile collector.
void WritePrometheus(const StatView& view, Out& out);

// A monitoring plugin's status line with its performance data, then the
// destinations past a threshold of their own.
void WriteCheck(const StatView& view, Out& out);

// PRTG's EXE/Script Advanced sensor: fixed channels with the thresholds as
// their limits, the check's status line as the text.
void WritePrtg(const StatView& view, Out& out);

// A scan that could not be made (no queue, a folder that cannot be listed,
// a timeout): why, and when it was tried.
struct FailedScan {
  std::string why;
  std::int64_t scanTime = 0;
  const std::vector<Label>* labels = nullptr;
};

// A check's status line without its performance data: "QUEUE OK - 35
// messages, oldest 45m; queue=mail1", whole (a writer cuts it to its
// room); for a view with rules. For a failure: "QUEUE UNKNOWN - why".
std::string CheckStatusLine(const StatView& view);
std::string CheckFailureLine(const FailedScan& failed);

// Prometheus: only that the scan failed, and when.
void WriteFailedPrometheus(const FailedScan& failed, Out& out);

// JSON: a document that says the scan failed, why and when, with the
// labels; "complete" is false, as a reader's trigger looks for.
void WriteFailedJson(const FailedScan& failed, Out& out);

// A check: UNKNOWN, and why, with the labels: every QUEUE UNKNOWN line.
void WriteFailedCheck(const FailedScan& failed, Out& out);

// PRTG: the sensor's error form, and why.
void WriteFailedPrtg(const FailedScan& failed, Out& out);

// --list: a header line where the format has one, then a line per message
// counted; `folder` is the queue's path in the system's own form, ending in
// a separator.
void WriteTextListHead(Out& out);
void WriteTextListLine(const SeenMessage& message, const std::string& folder, Out& out);
void WriteJsonListLine(const SeenMessage& message, const std::string& folder, Out& out);
void WriteCsvListHead(Out& out);
void WriteCsvListLine(const SeenMessage& message, const std::string& folder, Out& out);
// --print0: the exact paths alone, each ended by a zero byte.
void WritePathListLine(const SeenMessage& message, const std::string& folder, Out& out);
