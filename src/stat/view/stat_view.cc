#include "stat/view/stat_view.h"

#include <algorithm>
#include <unordered_set>

namespace {

OrderKeys KeysOf(const DestinationStats* row) { return {row->count, row->dated, row->oldest, row->name}; }

// Adds a row's messages to another's: the rest that --top left out.
void AddRow(DestinationStats* into, const DestinationStats& row) {
  into->count += row.count;
  for (int code = 0; code < kStatusCategories; ++code) into->states[code] += row.states[code];
  into->otherStates += row.otherStates;
  for (int bucket = 0; bucket < kAgeBuckets; ++bucket) into->buckets[bucket] += row.buckets[bucket];
  if (row.dated) {
    if (!into->dated || row.oldest < into->oldest) into->oldest = row.oldest;
    if (!into->dated || row.newest > into->newest) into->newest = row.newest;
    into->dated = true;
  }
  if (row.written) {
    if (!into->written || row.lastWritten > into->lastWritten) into->lastWritten = row.lastWritten;
    into->written = true;
  }
}

// What a threshold pair makes of a value.
int StatusOf(double value, const Threshold& warning, const Threshold& critical) {
  if (critical.Alerts(value)) return kCheckCritical;
  if (warning.Alerts(value)) return kCheckWarning;
  return kCheckOk;
}

// Ages are judged in minutes, the thresholds' unit; a row without a time
// has no age to judge.
int AgeStatus(const QueueStats& stats, const DestinationStats& row, const CheckRules& rules) {
  if (!row.dated) return kCheckOk;
  return StatusOf(static_cast<double>(AgeSeconds(stats, row.oldest)) / 60.0, rules.ageWarning,
                  rules.ageCritical);
}

CheckVerdict Judge(const StatView& view, const CheckRules& rules) {
  const QueueStats& stats = *view.stats;
  CheckVerdict verdict;
  verdict.countStatus = StatusOf(stats.totals.count, rules.warning, rules.critical);
  verdict.largestStatus =
      StatusOf(view.largest ? view.largest->count : 0, rules.domainWarning, rules.domainCritical);
  verdict.ageStatus = AgeStatus(stats, stats.totals, rules);
  verdict.measured = std::max({verdict.countStatus, verdict.largestStatus, verdict.ageStatus});
  // What was measured critical stays critical; short of that, a queue seen
  // only in part is no OK, WARNING or the like: it is unknown.
  verdict.status =
      verdict.measured == kCheckCritical || !view.unseen.Any() ? verdict.measured : kCheckUnknown;

  std::vector<const DestinationStats*>& largest = verdict.perfdata;
  largest = stats.destinations;
  const std::size_t wanted = std::min(largest.size(), static_cast<std::size_t>(rules.perfdataDestinations));
  std::partial_sort(largest.begin(), largest.begin() + static_cast<std::ptrdiff_t>(wanted), largest.end(),
                    [](const DestinationStats* a, const DestinationStats* b) {
                      return ComesBefore(SortKey::Count, KeysOf(a), KeysOf(b));
                    });
  largest.resize(wanted);

  for (const DestinationStats* row : view.shown) {
    const int status = std::max(StatusOf(row->count, rules.domainWarning, rules.domainCritical),
                                AgeStatus(stats, *row, rules));
    if (status == kCheckOk) continue;
    if (verdict.alerts.size() < kMostAlerts)
      verdict.alerts.push_back({row, status});
    else
      ++verdict.moreAlerts;
  }
  return verdict;
}

}  // namespace

StatView MakeView(const QueueStats& stats, const ViewShape& shape) {
  static const MessageFilter kNoFilter;
  StatView view;
  view.stats = &stats;
  view.filter = shape.filter ? shape.filter : &kNoFilter;
  view.stateColumns = shape.stateColumns;
  view.labels = shape.labels;
  view.unseen.memoryRanOut = stats.outcome.end == ScanEnd::MemoryRanOut;
  view.unseen.unreadable = stats.kinds[static_cast<int>(UnprocessedKind::Unreadable)].count;
  view.unseen.undecided = stats.unjudged;
  for (const DestinationStats* row : stats.destinations)
    if (!view.largest || ComesBefore(SortKey::Count, KeysOf(row), KeysOf(view.largest))) view.largest = row;
  view.shown = stats.destinations;
  const auto comesBefore = [&shape](const DestinationStats* a, const DestinationStats* b) {
    return ComesBefore(shape.sort, KeysOf(a), KeysOf(b));
  };
  if (shape.top >= 0 && view.shown.size() > static_cast<std::size_t>(shape.top)) {
    // The N largest and the N oldest, each found without ordering the rest.
    const std::size_t top = static_cast<std::size_t>(shape.top);
    std::unordered_set<const DestinationStats*> kept;
    for (const SortKey key : {SortKey::Count, SortKey::Oldest}) {
      std::vector<const DestinationStats*> rows = stats.destinations;
      std::nth_element(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(top), rows.end(),
                       [key](const DestinationStats* a, const DestinationStats* b) {
                         return ComesBefore(key, KeysOf(a), KeysOf(b));
                       });
      kept.insert(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(top));
    }
    view.shown.clear();
    for (const DestinationStats* row : stats.destinations) {
      if (kept.count(row) > 0) {
        view.shown.push_back(row);
      } else {
        AddRow(&view.rest, *row);
        ++view.leftOut;
      }
    }
  }
  std::sort(view.shown.begin(), view.shown.end(), comesBefore);
  if (shape.check) {
    view.rules = shape.check;
    view.verdict = Judge(view, *shape.check);
  }
  return view;
}
