// PRTG's EXE/Script Advanced sensor reads one JSON document from standard
// output: {"prtg":{"result":[channels],"text":...}}, or {"prtg":{"error":1,
// "text":...}} for a failure. PRTG makes a sensor's channels, with their
// limits, the first time it reads them, and a sensor holds only so many:
// the channels are few and fixed, the same on every queue and run, never
// one per destination. Values are integers; the text is at most 2,000
// characters.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "stat/write/name_text.h"
#include "stat/write/writers.h"

namespace {

using json = nlohmann::ordered_json;

// PRTG's longest sensor message.
constexpr std::size_t kMostText = 2000;

std::string Text(const std::string& text) { return CutUtf8(Utf8Text(text), kMostText); }

// A channel's limits from a warning and a critical threshold: PRTG alerts
// above a maximum and below a minimum, so a range "start:end" gives both
// ends; one that alerts inside ("@") has no PRTG form and gives none.
void Limits(json* channel, const Threshold& warning, const Threshold& critical, double scale) {
  bool any = false;
  const auto set = [&](const Threshold& threshold, const char* most, const char* least) {
    if (!threshold.given || threshold.alertInside) return;
    if (!threshold.endInfinite) {
      (*channel)[most] = static_cast<std::int64_t>(threshold.end * scale);
      any = true;
    }
    if (!threshold.startInfinite && (threshold.start != 0 || threshold.endInfinite)) {
      (*channel)[least] = static_cast<std::int64_t>(threshold.start * scale);
      any = true;
    }
  };
  set(critical, "limitmaxerror", "limitminerror");
  set(warning, "limitmaxwarning", "limitminwarning");
  if (any) (*channel)["limitmode"] = 1;
}

json Channel(const char* name, std::int64_t value, const char* unit) {
  json channel = json::object();
  channel["channel"] = name;
  channel["value"] = value;
  channel["unit"] = unit;
  return channel;
}

}  // namespace

void WritePrtg(const StatView& view, Out& out) {
  const QueueStats& stats = *view.stats;
  const CheckRules& rules = *view.rules;
  json result = json::array();

  json messages = Channel("Messages", stats.totals.count, "Count");
  Limits(&messages, rules.warning, rules.critical, 1);
  result.push_back(messages);
  result.push_back(Channel("Destinations", static_cast<std::int64_t>(stats.destinations.size()), "Count"));
  json largest = Channel("Largest destination", view.largest ? view.largest->count : 0, "Count");
  Limits(&largest, rules.domainWarning, rules.domainCritical, 1);
  result.push_back(largest);
  // No message with a time has no age: 0, as an empty queue's.
  json oldest =
      Channel("Oldest message age",
              stats.totals.dated ? AgeSeconds(stats, stats.totals.oldest) : std::int64_t{0}, "TimeSeconds");
  Limits(&oldest, rules.ageWarning, rules.ageCritical, 60);
  result.push_back(oldest);
  result.push_back(Channel("Unprocessed", stats.unprocessed.count, "Count"));
  result.push_back(
      Channel("Unreadable command files", static_cast<std::int64_t>(view.unseen.unreadable), "Count"));
  // Whether the numbers are the whole queue's, and whether the verdict
  // stands: where what the scan could not see could change it, the sensor
  // warns (the text says why).
  json whole = Channel("Scan whole", view.unseen.Complete() ? 1 : 0, "Custom");
  whole["customunit"] = "1 yes, 0 no";
  whole["limitmode"] = 1;
  whole["limitminwarning"] = 1;
  if (view.verdict.status == kCheckUnknown) whole["warning"] = 1;
  result.push_back(whole);

  json document = {{"prtg", {{"result", result}, {"text", Text(CheckStatusLine(view))}}}};
  out << document.dump(-1, ' ', false, json::error_handler_t::replace) << "\n";
}

void WriteFailedPrtg(const FailedScan& failed, Out& out) {
  json document = {{"prtg", {{"error", 1}, {"text", Text(CheckFailureLine(failed))}}}};
  out << document.dump(-1, ' ', false, json::error_handler_t::replace) << "\n";
}
