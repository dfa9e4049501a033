// The Prometheus text exposition format (version 0.0.4), as a textfile
// collector reads it: LF line ends and UTF-8 on every system, a HELP and a
// TYPE line for each metric, base units. A flood of destinations cannot
// flood the monitoring: at most --top of them (100 unless given) get series
// of their own, and the rest add up under destination="_other".
#include <algorithm>
#include <cstdio>
#include <string>

#include "stat/name_text.h"
#include "stat/output_stream.h"
#include "stat/stat_output.h"

namespace {

constexpr long long kDefaultSeries = 100;

// A label value as the format escapes it, in UTF-8.
std::string LabelValue(std::string_view text) {
  std::string escaped;
  for (const char c : Utf8Text(text)) {
    if (c == '\\')
      escaped += "\\\\";
    else if (c == '"')
      escaped += "\\\"";
    else if (c == '\n')
      escaped += "\\n";
    else
      escaped += c;
  }
  return escaped;
}

// A destination's labels. A name that is not UTF-8, or that reads as the
// rest's, carries its exact bytes too, so that no two series are one.
std::string DestinationLabels(std::string_view name) {
  std::string labels = "destination=\"" + LabelValue(name) + "\"";
  if (!IsUtf8(name) || name == "_other") labels += ",destination_hex=\"" + Hex(name) + "\"";
  return labels;
}

std::string Number(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

void Metric(const char* name, const char* type, const char* help) {
  Emit(std::string("# HELP ") + name + " " + help + "\n# TYPE " + name + " " + type + "\n");
}

void Sample(const std::string& name, const std::string& labels, const std::string& value) {
  Emit(name + (labels.empty() ? "" : "{" + labels + "}") + " " + value + "\n");
}

// Whether the scan saw the whole queue, how long it took, when it began.
void WriteScan(bool whole, double seconds, std::int64_t scanTime) {
  Metric("twqueue_scan_success", "gauge", "1 when the scan saw the whole queue, else 0.");
  Sample("twqueue_scan_success", "", whole ? "1" : "0");
  Metric("twqueue_scan_duration_seconds", "gauge", "Seconds the scan of the queue took.");
  Sample("twqueue_scan_duration_seconds", "", Number(seconds));
  Metric("twqueue_scan_timestamp_seconds", "gauge", "When the scan began, in seconds since 1970 UTC.");
  Sample("twqueue_scan_timestamp_seconds", "", std::to_string(scanTime));
}

}  // namespace

void WriteStatPrometheus(const QueueStats& stats, const StatOptions& options) {
  // The format's own line ends, on Windows too.
  UseBinaryOutput();
  std::vector<const DestinationStats*> rows = SortedDestinations(stats, SortKey::Count);
  const std::size_t own = static_cast<std::size_t>(options.top >= 0 ? options.top : kDefaultSeries);
  std::uint64_t otherCount = 0;
  bool otherDated = false;
  std::int64_t otherOldest = 0;
  for (std::size_t i = own; i < rows.size(); ++i) {
    otherCount += rows[i]->count;
    if (rows[i]->dated && (!otherDated || rows[i]->oldest < otherOldest)) otherOldest = rows[i]->oldest;
    otherDated = otherDated || rows[i]->dated;
  }
  if (rows.size() > own) rows.resize(own);

  Metric("twqueue_messages", "gauge", "Messages in the outbound queue per destination.");
  for (const DestinationStats* row : rows)
    Sample("twqueue_messages", DestinationLabels(row->name), std::to_string(row->count));
  Sample("twqueue_messages", "destination=\"_other\"", std::to_string(otherCount));

  // A destination none of whose messages has a time has no sample: no age
  // is better than a made-up one.
  Metric("twqueue_oldest_message_age_seconds", "gauge",
         "Seconds the oldest message of a destination has waited since it was queued.");
  for (const DestinationStats* row : rows)
    if (row->dated)
      Sample("twqueue_oldest_message_age_seconds", DestinationLabels(row->name),
             std::to_string(AgeSeconds(stats, row->oldest)));
  if (otherDated)
    Sample("twqueue_oldest_message_age_seconds", "destination=\"_other\"",
           std::to_string(AgeSeconds(stats, otherOldest)));

  Metric("twqueue_messages_by_state", "gauge",
         "Messages that name a destination, per delivery state (StatusCode 0 to 10, other).");
  for (int code = 0; code < kStatusCategories; ++code)
    Sample("twqueue_messages_by_state", "state=\"" + std::to_string(code) + "\"",
           std::to_string(stats.totals.states[code]));
  Sample("twqueue_messages_by_state", "state=\"other\"", std::to_string(stats.totals.otherStates));

  Metric("twqueue_unprocessed_entries", "gauge",
         "Entries of the queue folder that name no destination, per kind.");
  for (int kind = 0; kind < kUnprocessedKinds; ++kind)
    Sample("twqueue_unprocessed_entries", std::string("kind=\"") + kUnprocessedKindKeys[kind] + "\"",
           std::to_string(stats.kinds[kind].count));

  Metric("twqueue_message_age_seconds", "histogram",
         "Seconds each message of the queue has waited since it was queued (messages with a time).");
  for (int limit = 0; limit < kAgeBuckets - 1; ++limit)
    Sample("twqueue_message_age_seconds_bucket",
           "le=\"" + std::to_string(kAgeBucketLimits[limit] * 60) + "\"",
           std::to_string(stats.agesAtMost[limit]));
  Sample("twqueue_message_age_seconds_bucket", "le=\"+Inf\"", std::to_string(stats.datedFiles));
  Sample("twqueue_message_age_seconds_sum", "", Number(stats.ageSum));
  Sample("twqueue_message_age_seconds_count", "", std::to_string(stats.datedFiles));

  // Filtered numbers say so, so that no dashboard shows them as the queue's.
  if (options.filter.Any()) {
    Metric("twqueue_filter_info", "gauge",
           "1: the numbers above count only the messages these filters take.");
    Sample("twqueue_filter_info", "filters=\"" + LabelValue(FiltersInWords(options.filter)) + "\"", "1");
  }

  // 0 when the scan could not see all: memory ran out or command files
  // could not be read (to count, or to tell whether a filter takes them),
  // and the numbers above may be short.
  WriteScan(!stats.problems.memoryRanOut &&
                stats.kinds[static_cast<int>(UnprocessedKind::Unreadable)].count == 0 && stats.unjudged == 0,
            stats.scanSeconds, stats.scanTime);
}

void WriteFailedScanPrometheus(std::int64_t scanTime) {
  UseBinaryOutput();
  WriteScan(false, 0, scanTime);
}
