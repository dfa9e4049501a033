// A monitoring plugin's answer: the status line, its performance data, and
// the destinations past a threshold of their own.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "stat/write/name_text.h"
#include "stat/write/time_text.h"
#include "stat/write/writers.h"

namespace {

const char* const kStatusWords[] = {"OK", "WARNING", "CRITICAL", "UNKNOWN"};

// The threshold that set a status, in words for the status line.
std::string Crossed(int status, const Threshold& warning, const Threshold& critical,
                    const std::string& unit) {
  return status == kCheckCritical ? "critical " + critical.InWords(unit) : "warning " + warning.InWords(unit);
}

// The most bytes of the first line, its line end included: NRPE's version 2
// packets hold 1,024 with the closing zero byte, and so does NSClient++.
constexpr std::size_t kMostFirstLine = 1000;

// The queue's own performance-data labels, which no destination takes.
const char* const kQueueLabels[] = {"messages", "largest_destination", "oldest", "unprocessed", "unreadable"};

// Eight hexadecimal digits of FNV-1a over the name's bytes.
std::string ShortHash(std::string_view bytes) {
  std::uint32_t hash = 2166136261u;
  for (const char c : bytes) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
  char text[9];
  std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(hash));
  return text;
}

// A destination's performance-data label: in single quotes, with nothing
// in it that could end it or start a value. A grapher keeps one series per
// label, so the label follows from the name alone, never from the order of
// the counts: a name that had to be changed, or that reads as one of the
// queue's own labels, carries a hash of its exact bytes ("a_b~1c0f2a9e").
std::string DestinationLabel(std::string_view name) {
  std::string label = ShownName(name);
  for (char& c : label)
    if (c == '\'' || c == '=' || c == '|' || c == '~') c = '_';
  const bool queues =
      std::find(std::begin(kQueueLabels), std::end(kQueueLabels), label) != std::end(kQueueLabels);
  if (label != name || queues) label += "~" + ShortHash(name);
  return "'" + label + "'";
}

// The labels (--label) at the end of every first line: "; queue=mail1".
std::string LabelsText(const std::vector<Label>* labels) {
  if (!labels || labels->empty()) return "";
  std::string text = ";";
  for (const Label& label : *labels) text += " " + CheckName(label.name) + "=" + CheckName(label.value);
  return text;
}

// Why files could not be read, in words: "permission denied, read error".
std::string Reasons(const std::uint32_t (&counts)[kUnreadableReasons], std::uint32_t busy = 0) {
  std::string reasons;
  for (int reason = 0; reason < kUnreadableReasons; ++reason) {
    if (counts[reason] == 0) continue;
    reasons += (reasons.empty() ? "" : ", ") + std::string(kUnreadableReasonTexts[reason]);
  }
  if (busy > 0) reasons += (reasons.empty() ? "" : ", ") + std::string("held by another program");
  return reasons;
}

// What the scan could not see, each in words; empty when it saw all.
std::vector<std::string> Unmeasured(const StatView& view) {
  const QueueStats& stats = *view.stats;
  std::vector<std::string> problems;
  if (view.unseen.memoryRanOut)
    problems.push_back("memory ran out after " + std::to_string(stats.seen) +
                       " command files; the counts are incomplete");
  if (view.unseen.unreadable > 0)
    problems.push_back(std::to_string(view.unseen.unreadable) + " of " + std::to_string(stats.totals.count) +
                       " command files could not be read (" + Reasons(stats.unreadableReasons) + ")");
  if (view.unseen.busy > 0)
    problems.push_back(std::to_string(view.unseen.busy) + " of " + std::to_string(stats.totals.count) +
                       " command files were held by another program, tried twice");
  if (view.unseen.undecided > 0)
    problems.push_back(std::to_string(view.unseen.undecided) +
                       " command files could not be read to tell whether the filters take them (" +
                       Reasons(stats.undecidedReasons, stats.undecidedBusy) + ")");
  return problems;
}

std::string Messages(std::uint32_t count) {
  return std::to_string(count) + (count == 1 ? " message" : " messages");
}

// The status text: each threshold that set the status first, with its
// value and range; then the queue in short; then what could not be seen.
std::string StatusText(const StatView& view, const std::string& unmeasured) {
  const QueueStats& stats = *view.stats;
  const CheckRules& rules = *view.rules;
  const CheckVerdict& verdict = view.verdict;
  if (verdict.status == kCheckUnknown) return unmeasured;
  const bool alerting = verdict.measured != kCheckOk;
  const std::string oldest = stats.totals.dated ? AgeText(AgeSeconds(stats, stats.totals.oldest)) : "";
  std::vector<std::string> parts;
  if (alerting && verdict.ageStatus == verdict.measured)
    parts.push_back("oldest message waiting " + oldest + " (" +
                    Crossed(verdict.ageStatus, rules.ageWarning, rules.ageCritical, "m") + ")");
  if (alerting && verdict.largestStatus == verdict.measured)
    parts.push_back("largest destination " + CheckName(view.largest ? view.largest->name : "") + ": " +
                    Messages(view.largest ? view.largest->count : 0) + " (" +
                    Crossed(verdict.largestStatus, rules.domainWarning, rules.domainCritical, "") + ")");
  if (alerting && verdict.countStatus == verdict.measured)
    parts.push_back(Messages(stats.totals.count) + " (" +
                    Crossed(verdict.countStatus, rules.warning, rules.critical, "") + ")");
  else
    parts.push_back(Messages(stats.totals.count) +
                    (stats.totals.dated && !(alerting && verdict.ageStatus == verdict.measured)
                         ? ", oldest " + oldest
                         : ""));
  std::string text;
  for (std::size_t i = 0; i < parts.size(); ++i) text += (i ? "; " : "") + parts[i];
  if (!unmeasured.empty()) text += "; " + unmeasured;
  return text;
}

}  // namespace

std::string CheckStatusLine(const StatView& view) {
  std::string unmeasured;
  for (const std::string& problem : Unmeasured(view))
    unmeasured += (unmeasured.empty() ? "" : "; ") + problem;
  std::string text =
      std::string("QUEUE ") + kStatusWords[view.verdict.status] + " - " + StatusText(view, unmeasured);
  // Counts of a part of the queue say which part, and of which queue.
  if (view.filter->Any()) text += "; filters: " + FiltersInWords(*view.filter, CheckName);
  return text + LabelsText(view.labels);
}

std::string CheckFailureLine(const FailedScan& failed) {
  return "QUEUE UNKNOWN - " + CheckName(failed.why) + LabelsText(failed.labels);
}

void WriteCheck(const StatView& view, Out& out) {
  const QueueStats& stats = *view.stats;
  const CheckRules& rules = *view.rules;
  // The oldest message's age is "U" where no message has a time: never a
  // number that reads as one. The thresholds in their canonical form (a
  // grapher compares them as text); the age's in seconds.
  const std::string oldest =
      stats.totals.dated ? std::to_string(AgeSeconds(stats, stats.totals.oldest)) + "s" : "U";
  std::string perfdata = "messages=" + std::to_string(stats.totals.count) + ";" + rules.warning.Scaled(1) +
                         ";" + rules.critical.Scaled(1) + ";0";
  perfdata += " largest_destination=" + std::to_string(view.largest ? view.largest->count : 0) + ";" +
              rules.domainWarning.Scaled(1) + ";" + rules.domainCritical.Scaled(1) + ";0";
  perfdata +=
      " oldest=" + oldest + ";" + rules.ageWarning.Scaled(60) + ";" + rules.ageCritical.Scaled(60) + ";0";
  perfdata += " unprocessed=" + std::to_string(stats.unprocessed.count) + ";;;0";
  perfdata += " unreadable=" + std::to_string(view.unseen.unreadable) + ";;;0";

  std::string text = CheckStatusLine(view);
  // The first line reaches the monitoring whole, whatever the names and
  // options: NRPE's older packets and NSClient++ cut output at 1,024 bytes.
  // Its room is what the performance data, " | " and the line end leave.
  const std::size_t room = kMostFirstLine - std::min(kMostFirstLine - 40, perfdata.size() + 4);
  if (text.size() > room) text = CutUtf8(text, room - 3) + "...";
  out << text << " | " << perfdata << "\n";

  // Then each destination past a threshold of its own, in the order shown.
  for (const CheckVerdict::Alert& alert : view.verdict.alerts) {
    std::string detail = CheckName(alert.row->name) + ": " + Messages(alert.row->count);
    if (alert.row->dated) detail += ", oldest " + AgeText(AgeSeconds(stats, alert.row->oldest));
    out << detail << " (" << kStatusWords[alert.status] << ")\n";
  }
  if (view.verdict.moreAlerts > 0) out << "... and " << std::to_string(view.verdict.moreAlerts) << " more\n";

  // The largest destinations' performance data, each with the thresholds
  // of one, a line each after the text, in the plugins' multi-line form: a
  // transport that cuts the output short loses destinations, never the
  // status line.
  const char* before = "| ";
  for (const DestinationStats* row : view.verdict.perfdata) {
    out << before << DestinationLabel(row->name) << "=" << std::to_string(row->count) << ";"
        << rules.domainWarning.Scaled(1) << ";" << rules.domainCritical.Scaled(1) << ";0\n";
    before = "";
  }
}

void WriteFailedCheck(const FailedScan& failed, Out& out) {
  out << CutUtf8(CheckFailureLine(failed), kMostFirstLine - 1) << "\n";
}
