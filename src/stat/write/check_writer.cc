// A monitoring plugin's answer: the status line, its performance data, and
// the destinations past a threshold of their own.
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

// A performance-data label: in single quotes, with nothing in it that could
// end it or start a value.
std::string Label(std::string_view name) {
  std::string label = ShownName(name);
  for (char& c : label)
    if (c == '\'' || c == '=' || c == '|') c = '_';
  return "'" + label + "'";
}

// What the scan could not see, each in words; empty when it saw all.
std::vector<std::string> Unmeasured(const StatView& view) {
  const QueueStats& stats = *view.stats;
  std::vector<std::string> problems;
  if (view.unseen.memoryRanOut)
    problems.push_back("memory ran out after " + std::to_string(stats.seen) +
                       " command files; the counts are incomplete");
  if (view.unseen.unreadable > 0) {
    std::string reasons;
    for (int reason = 0; reason < kUnreadableReasons; ++reason) {
      if (stats.unreadableReasons[reason] == 0) continue;
      reasons += (reasons.empty() ? "" : ", ") + std::string(kUnreadableReasonTexts[reason]);
    }
    problems.push_back(std::to_string(view.unseen.unreadable) + " of " + std::to_string(stats.totals.count) +
                       " command files could not be read (" + reasons + ")");
  }
  if (view.unseen.undecided > 0)
    problems.push_back(std::to_string(view.unseen.undecided) +
                       " command files could not be read to tell whether the filters take them");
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

void WriteCheck(const StatView& view, Out& out) {
  const QueueStats& stats = *view.stats;
  const CheckRules& rules = *view.rules;
  std::string unmeasured;
  for (const std::string& problem : Unmeasured(view))
    unmeasured += (unmeasured.empty() ? "" : "; ") + problem;
  std::string line =
      std::string("QUEUE ") + kStatusWords[view.verdict.status] + " - " + StatusText(view, unmeasured);
  // Counts of a part of the queue say which part.
  if (view.filter->Any()) line += "; filters: " + FiltersInWords(*view.filter, CheckName);
  // The oldest message's age is "U" where no message has a time: never a
  // number that reads as one. The thresholds are echoed as given; the
  // age's in seconds.
  const std::string oldest =
      stats.totals.dated ? std::to_string(AgeSeconds(stats, stats.totals.oldest)) + "s" : "U";
  line += " | messages=" + std::to_string(stats.totals.count) + ";" + rules.warning.text + ";" +
          rules.critical.text + ";0";
  line += " largest_destination=" + std::to_string(view.largest ? view.largest->count : 0) + ";" +
          rules.domainWarning.text + ";" + rules.domainCritical.text + ";0";
  line += " oldest=" + oldest + ";" + rules.ageWarning.Scaled(60) + ";" + rules.ageCritical.Scaled(60) + ";0";
  line += " unprocessed=" + std::to_string(stats.unprocessed.count) + ";;;0";
  line += " unreadable=" + std::to_string(view.unseen.unreadable) + ";;;0";
  // The largest destinations, each with the thresholds of one.
  for (const DestinationStats* row : view.verdict.perfdata)
    line += " " + Label(row->name) + "=" + std::to_string(row->count) + ";" + rules.domainWarning.text + ";" +
            rules.domainCritical.text + ";0";
  out << line << "\n";

  // Then each destination past a threshold of its own, in the order shown.
  for (const CheckVerdict::Alert& alert : view.verdict.alerts) {
    std::string detail = CheckName(alert.row->name) + ": " + Messages(alert.row->count);
    if (alert.row->dated) detail += ", oldest " + AgeText(AgeSeconds(stats, alert.row->oldest));
    out << detail << " (" << kStatusWords[alert.status] << ")\n";
  }
  if (view.verdict.moreAlerts > 0) out << "... and " << std::to_string(view.verdict.moreAlerts) << " more\n";
}

void WriteFailedCheck(const FailedScan& failed, Out& out) { out << "QUEUE UNKNOWN - " << failed.why << "\n"; }
