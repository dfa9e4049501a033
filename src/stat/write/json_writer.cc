#include <nlohmann/json.hpp>
#include <string>

#include "stat/write/name_text.h"
#include "stat/write/state_text.h"
#include "stat/write/time_text.h"
#include "stat/write/writers.h"

namespace {

using json = nlohmann::ordered_json;

// A row's counts, states and times.
json Row(const QueueStats& stats, const DestinationStats& row) {
  json out = json::object();
  out["count"] = row.count;
  json states = json::array();
  for (int code = 0; code < kStatusCategories; ++code) {
    if (row.states[code] == 0) continue;
    states.push_back({{"code", code},
                      {"count", row.states[code]},
                      {"short", ShortStatusText(code)},
                      {"text", StatusText(code)}});
  }
  out["states"] = states;
  out["other_states"] = row.otherStates;
  out["oldest"] = row.dated ? json(IsoTime(row.oldest)) : json(nullptr);
  out["oldest_age_seconds"] = row.dated ? json(AgeSeconds(stats, row.oldest)) : json(nullptr);
  out["newest"] = row.dated ? json(IsoTime(row.newest)) : json(nullptr);
  out["newest_age_seconds"] = row.dated ? json(AgeSeconds(stats, row.newest)) : json(nullptr);
  out["last_written"] = row.written ? json(IsoTime(row.lastWritten)) : json(nullptr);
  out["last_written_age_seconds"] = row.written ? json(AgeSeconds(stats, row.lastWritten)) : json(nullptr);
  out["buckets"] = row.buckets;
  return out;
}

// A destination's row begins with its name as the command file has it:
// bytes that are not UTF-8 become U+FFFD there, and the exact bytes follow
// in hexadecimal.
json Destination(const QueueStats& stats, const DestinationStats& row) {
  json out = json::object();
  out["name"] = std::string(row.name);
  if (!IsUtf8(row.name)) out["name_hex"] = Hex(row.name);
  out.update(Row(stats, row));
  return out;
}

// The filters that chose the messages counted: each key present always,
// null or empty where its filter was not given.
json Filters(const QueueStats& stats, const MessageFilter& filter, const Unseen& unseen) {
  json out = json::object();
  out["domains"] = filter.domains;
  out["older_than_seconds"] = filter.olderThan >= 0 ? json(filter.olderThan) : json(nullptr);
  out["newer_than_seconds"] = filter.newerThan >= 0 ? json(filter.newerThan) : json(nullptr);
  json states = nullptr;
  if (filter.byState) {
    json codes = json::array();
    for (const StateRange& range : filter.codes) codes.push_back({range.first, range.last});
    json kinds = json::array();
    for (int kind = 0; kind < kUnprocessedKinds; ++kind)
      if (filter.kinds[kind]) kinds.push_back(kUnprocessedKindKeys[kind]);
    states = {{"codes", codes}, {"unprocessed", kinds}};
  }
  out["states"] = states;
  // How many files the scan saw, and of those left out, how many had no
  // queued time for an age to judge, and how many could not be read to
  // tell whether they match.
  out["messages_seen"] = stats.seen;
  out["undated_left_out"] = filter.ByAge() ? json(stats.undatedLeftOut) : json(0);
  out["unreadable_left_out"] = unseen.undecided;
  return out;
}

json Labels(const std::vector<Label>* given) {
  json labels = json::object();
  if (given)
    for (const Label& label : *given) labels[label.name] = label.value;
  return labels;
}

}  // namespace

void WriteJson(const StatView& view, Out& out) {
  const QueueStats& stats = *view.stats;
  // Written a destination at a time, one to a line, so that a queue of many
  // destinations is never held as a document.
  json head = json::object();
  head["queue"] = stats.queueDirectory;
  head["labels"] = Labels(view.labels);
  head["scanned_at"] = IsoTime(stats.scanTime);
  head["complete"] = view.unseen.Complete();
  head["queued_from"] = QueuedFrom(stats);
  head["bucket_minutes"] = kAgeBucketLimits;
  head["filters"] = Filters(stats, *view.filter, view.unseen);
  head["totals"] = Row(stats, stats.totals);
  // What names no destination, kind by kind; none of it has a state.
  json unprocessed = Row(stats, stats.unprocessed);
  for (int kind = 0; kind < kUnprocessedKinds; ++kind)
    unprocessed[kUnprocessedKindKeys[kind]] = stats.kinds[kind].count;
  head["unprocessed"] = unprocessed;
  // The destinations --top left out, and their messages together.
  head["destinations_left_out"] = view.leftOut;
  head["left_out"] = Row(stats, view.rest);
  std::string text = head.dump(-1, ' ', false, json::error_handler_t::replace);
  text.pop_back();  // the closing brace, which follows the destinations
  out << text << ",\"destinations\":[";
  const char* separator = "\n";
  for (const DestinationStats* row : view.shown) {
    out << separator << Destination(stats, *row).dump(-1, ' ', false, json::error_handler_t::replace);
    separator = ",\n";
  }
  out << "\n]}\n";
}

void WriteFailedJson(const FailedScan& failed, Out& out) {
  json document = json::object();
  document["labels"] = Labels(failed.labels);
  document["scanned_at"] = IsoTime(failed.scanTime);
  document["complete"] = false;
  document["reason"] = failed.why;
  out << document.dump(-1, ' ', false, json::error_handler_t::replace) << "\n";
}
