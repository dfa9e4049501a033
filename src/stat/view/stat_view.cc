#include "stat/view/stat_view.h"

#include <algorithm>
#include <cmath>
#include <limits>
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

// Ages are judged in minutes, the thresholds' unit.
double AgeMinutes(const QueueStats& stats, std::int64_t when) {
  return static_cast<double>(AgeSeconds(stats, when)) / 60.0;
}

// A row without a time has no age to judge.
int AgeStatus(const QueueStats& stats, const DestinationStats& row, const CheckRules& rules) {
  if (!row.dated) return kCheckOk;
  return StatusOf(AgeMinutes(stats, row.oldest), rules.ageWarning, rules.ageCritical);
}

// The least and the most a value could be, given what the scan could not
// see; the most may be without end.
struct Bounds {
  double low = 0;
  double high = 0;
};

constexpr double kNoEnd = std::numeric_limits<double>::infinity();

// The status a threshold pair gives every value between the bounds, or -1
// where the values would not all get the same. A pair changes its answer
// only at its ranges' ends, so the bounds and the values at and beside
// each end inside them tell it all.
int StatusOver(Bounds bounds, const Threshold& warning, const Threshold& critical) {
  std::vector<double> points = {bounds.low, std::min(bounds.high, std::numeric_limits<double>::max())};
  for (const Threshold* threshold : {&warning, &critical}) {
    if (!threshold->given) continue;
    for (const double end : {threshold->start, threshold->end})
      for (const double point : {std::nextafter(end, -kNoEnd), end, std::nextafter(end, kNoEnd)})
        if (point >= bounds.low && point <= bounds.high) points.push_back(point);
  }
  int least = kCheckCritical, most = kCheckOk;
  for (const double point : points) {
    const int status = StatusOf(point, warning, critical);
    least = std::min(least, status);
    most = std::max(most, status);
  }
  return least == most ? least : -1;
}

// Messages of a row without a queued time.
std::uint32_t Undated(const DestinationStats& row) {
  std::uint32_t dated = 0;
  for (const std::uint32_t bucket : row.buckets) dated += bucket;
  return row.count - dated;
}

CheckVerdict Judge(const StatView& view, const CheckRules& rules, SortKey sort) {
  const QueueStats& stats = *view.stats;
  const Unseen& unseen = view.unseen;
  CheckVerdict verdict;
  verdict.countStatus = StatusOf(stats.totals.count, rules.warning, rules.critical);
  verdict.largestStatus =
      StatusOf(view.largest ? view.largest->count : 0, rules.domainWarning, rules.domainCritical);
  verdict.ageStatus = AgeStatus(stats, stats.totals, rules);
  verdict.measured = std::max({verdict.countStatus, verdict.largestStatus, verdict.ageStatus});

  // What the files the scan could not read could add. The listing gives
  // the count and every file's age, so a file that could not be read still
  // counts and has its age; it may belong to any destination, the largest
  // too, and a filter may or may not have taken it. Memory running out
  // leaves everything after it unknown.
  const std::uint64_t unread = unseen.unreadable + unseen.busy;
  const double largestCount = view.largest ? view.largest->count : 0;
  Bounds count{static_cast<double>(stats.totals.count),
               static_cast<double>(stats.totals.count + unseen.undecided)};
  Bounds biggest{largestCount, largestCount + static_cast<double>(unread + unseen.undecided)};
  const bool undated = Undated(stats.kinds[static_cast<int>(UnprocessedKind::Unreadable)]) > 0 ||
                       Undated(stats.kinds[static_cast<int>(UnprocessedKind::Busy)]) > 0 ||
                       Undated(stats.undecided) > 0;
  Bounds age;
  if (stats.totals.dated) age.low = age.high = AgeMinutes(stats, stats.totals.oldest);
  if (stats.undecided.dated) age.high = std::max(age.high, AgeMinutes(stats, stats.undecided.oldest));
  if (undated) age.high = kNoEnd;
  if (unseen.memoryRanOut) count.high = biggest.high = age.high = kNoEnd;
  const bool nothingDated = !stats.totals.dated && !stats.undecided.dated && !undated && !unseen.memoryRanOut;
  const int statuses[] = {StatusOver(count, rules.warning, rules.critical),
                          StatusOver(biggest, rules.domainWarning, rules.domainCritical),
                          nothingDated ? kCheckOk : StatusOver(age, rules.ageWarning, rules.ageCritical)};
  // A verdict stands when it holds however the unread files belong:
  // critical when one threshold is critical for every way, otherwise
  // unknown when one could go either way.
  verdict.status = kCheckOk;
  bool open = false;
  for (const int status : statuses) {
    if (status < 0)
      open = true;
    else
      verdict.status = std::max(verdict.status, status);
  }
  if (open && verdict.status != kCheckCritical) verdict.status = kCheckUnknown;

  std::vector<const DestinationStats*>& largest = verdict.perfdata;
  largest = stats.destinations;
  const std::size_t wanted = std::min(largest.size(), static_cast<std::size_t>(rules.perfdataDestinations));
  std::partial_sort(largest.begin(), largest.begin() + static_cast<std::ptrdiff_t>(wanted), largest.end(),
                    [](const DestinationStats* a, const DestinationStats* b) {
                      return ComesBefore(SortKey::Count, KeysOf(a), KeysOf(b));
                    });
  largest.resize(wanted);

  // Every destination is judged, those --top leaves out of the other
  // outputs too, and the alerts listed in the order of the view.
  for (const DestinationStats* row : stats.destinations) {
    const int status = std::max(StatusOf(row->count, rules.domainWarning, rules.domainCritical),
                                AgeStatus(stats, *row, rules));
    if (status != kCheckOk) verdict.alerts.push_back({row, status});
  }
  const std::size_t listed = std::min(verdict.alerts.size(), kMostAlerts);
  std::partial_sort(verdict.alerts.begin(), verdict.alerts.begin() + static_cast<std::ptrdiff_t>(listed),
                    verdict.alerts.end(), [sort](const CheckVerdict::Alert& a, const CheckVerdict::Alert& b) {
                      return ComesBefore(sort, KeysOf(a.row), KeysOf(b.row));
                    });
  verdict.moreAlerts = verdict.alerts.size() - listed;
  verdict.alerts.resize(listed);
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
  view.unseen.busy = stats.kinds[static_cast<int>(UnprocessedKind::Busy)].count;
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
    view.verdict = Judge(view, *shape.check, shape.sort);
  }
  return view;
}
