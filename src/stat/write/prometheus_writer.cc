// The Prometheus text exposition format (version 0.0.4), as a textfile
// collector reads it: LF line ends and UTF-8 on every system, a HELP and a
// TYPE line for each metric, base units. The destinations the view shows
// get series of their own, and the rest add up under destination="_other".
#include <cstdio>
#include <string>

#include "stat/write/name_text.h"
#include "stat/write/writers.h"

namespace {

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

// The output, and the labels every series carries (--label): what tells
// one queue's series from another's in one collector.
struct Series {
  Out& out;
  std::string common;  // name="value",... or empty
};

Series SeriesOf(Out& out, const std::vector<Label>* labels) {
  Series series{out, ""};
  if (labels)
    for (const Label& label : *labels)
      series.common +=
          (series.common.empty() ? "" : ",") + label.name + "=\"" + LabelValue(label.value) + "\"";
  return series;
}

void Metric(Series& series, const char* name, const char* type, const char* help) {
  series.out << "# HELP " << name << " " << help << "\n# TYPE " << name << " " << type << "\n";
}

void Sample(Series& series, const std::string& name, const std::string& labels, const std::string& value) {
  series.out << name;
  if (!series.common.empty() || !labels.empty())
    series.out << "{" << series.common << (series.common.empty() || labels.empty() ? "" : ",") << labels
               << "}";
  series.out << " " << value << "\n";
}

// Whether the scan saw the whole queue, how long it took, when it began.
void WriteScan(Series& series, bool whole, double seconds, std::int64_t scanTime) {
  Metric(series, "twqueue_scan_success", "gauge",
         "1 when the queue folder was listed and the scan ran to its end, else 0.");
  Sample(series, "twqueue_scan_success", "", whole ? "1" : "0");
  Metric(series, "twqueue_scan_duration_seconds", "gauge", "Seconds the scan of the queue took.");
  Sample(series, "twqueue_scan_duration_seconds", "", Number(seconds));
  Metric(series, "twqueue_scan_timestamp_seconds", "gauge",
         "When the scan began, in seconds since 1970 UTC.");
  Sample(series, "twqueue_scan_timestamp_seconds", "", std::to_string(scanTime));
}

}  // namespace

void WritePrometheus(const StatView& view, Out& out) {
  const QueueStats& stats = *view.stats;
  Series series = SeriesOf(out, view.labels);
  Metric(series, "twqueue_destinations", "gauge",
         "Destinations in the outbound queue, those without series of their own included.");
  Sample(series, "twqueue_destinations", "", std::to_string(stats.destinations.size()));
  Metric(series, "twqueue_messages", "gauge", "Messages in the outbound queue per destination.");
  for (const DestinationStats* row : view.shown)
    Sample(series, "twqueue_messages", DestinationLabels(row->name), std::to_string(row->count));
  Sample(series, "twqueue_messages", "destination=\"_other\"", std::to_string(view.rest.count));

  // A destination none of whose messages has a time has no sample: no age
  // is better than a made-up one.
  Metric(series, "twqueue_oldest_message_age_seconds", "gauge",
         "Seconds the oldest message of a destination has waited since it was queued.");
  for (const DestinationStats* row : view.shown)
    if (row->dated)
      Sample(series, "twqueue_oldest_message_age_seconds", DestinationLabels(row->name),
             std::to_string(AgeSeconds(stats, row->oldest)));
  if (view.rest.dated)
    Sample(series, "twqueue_oldest_message_age_seconds", "destination=\"_other\"",
           std::to_string(AgeSeconds(stats, view.rest.oldest)));

  Metric(series, "twqueue_messages_by_state", "gauge",
         "Messages that name a destination, per delivery state (StatusCode 0 to 10, other).");
  for (int code = 0; code < kStatusCategories; ++code)
    Sample(series, "twqueue_messages_by_state", "state=\"" + std::to_string(code) + "\"",
           std::to_string(stats.totals.states[code]));
  Sample(series, "twqueue_messages_by_state", "state=\"other\"", std::to_string(stats.totals.otherStates));

  // Command files that could not be read are here, as kind="unreadable":
  // what to alert on, apart from whether the scan ran.
  Metric(series, "twqueue_unprocessed_entries", "gauge",
         "Entries of the queue folder that name no destination, per kind.");
  for (int kind = 0; kind < kUnprocessedKinds; ++kind)
    Sample(series, "twqueue_unprocessed_entries", std::string("kind=\"") + kUnprocessedKindKeys[kind] + "\"",
           std::to_string(stats.kinds[kind].count));

  Metric(series, "twqueue_message_age_seconds", "histogram",
         "Seconds each message of the queue has waited since it was queued (messages with a time).");
  for (int limit = 0; limit < kAgeBuckets - 1; ++limit)
    Sample(series, "twqueue_message_age_seconds_bucket",
           "le=\"" + std::to_string(kAgeBucketLimits[limit] * 60) + "\"",
           std::to_string(stats.agesAtMost[limit]));
  Sample(series, "twqueue_message_age_seconds_bucket", "le=\"+Inf\"", std::to_string(stats.datedFiles));
  Sample(series, "twqueue_message_age_seconds_sum", "", Number(stats.ageSum));
  Sample(series, "twqueue_message_age_seconds_count", "", std::to_string(stats.datedFiles));

  // Filtered numbers say so, so that no dashboard shows them as the
  // queue's, and say how many files could not be read to tell.
  if (view.filter->Any()) {
    Metric(series, "twqueue_filter_info", "gauge",
           "1: the numbers above count only the messages these filters take.");
    Sample(series, "twqueue_filter_info", "filters=\"" + LabelValue(FiltersInWords(*view.filter)) + "\"",
           "1");
    Metric(series, "twqueue_filter_undecided_files", "gauge",
           "Command files left out because they could not be read to tell whether the filters take them.");
    Sample(series, "twqueue_filter_undecided_files", "", std::to_string(view.unseen.undecided));
  }

  WriteScan(series, view.unseen.Complete(), stats.scanSeconds, stats.scanTime);
}

void WriteFailedPrometheus(const FailedScan& failed, Out& out) {
  Series series = SeriesOf(out, failed.labels);
  WriteScan(series, false, 0, failed.scanTime);
}
