#include "stat/watch/stat_watch.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "common/ascii.h"
#include "stat/scan/queue_stats.h"
#include "stat/view/row_order.h"
#include "stat/view/stat_view.h"
#include "stat/write/aligned_table.h"
#include "stat/write/name_text.h"
#include "stat/write/run_output.h"
#include "stat/write/state_text.h"
#include "stat/write/text_width.h"
#include "stat/write/time_text.h"
#include "tally/destination_tally.h"

namespace {

using Clock = std::chrono::steady_clock;

std::atomic<bool> interrupted{false};

void OnInterrupt() { interrupted = true; }

// One row's counts across the scans.
struct Tracked {
  std::string name;  // as the latest scan spells it
  std::string why;   // its main state at the latest scan: "-" once drained
  std::int64_t first = 0;
  std::int64_t previous = 0;
  std::int64_t now = 0;
};

// Destinations found as the tally finds them, whatever their letter case.
struct NoCaseName {
  std::size_t operator()(const std::string& name) const { return static_cast<std::size_t>(NoCaseHash(name)); }
  bool operator()(const std::string& a, const std::string& b) const { return ascii::EqualNoCase(a, b); }
};

// What the watch keeps between scans, and nothing more: a row per
// destination of the first scan or since, dropped once it has been empty for two scans and was not there at
// the first, so that a long watch of a steady queue stays the same size.
struct Watch {
  std::unordered_map<std::string, Tracked, NoCaseName, NoCaseName> destinations;
  Tracked total;
  Tracked kinds[kUnprocessedKinds];
  int scans = 0;   // scans that counted the queue
  int failed = 0;  // scans that could not read it
  Clock::time_point firstAt, nowAt;
  std::int64_t firstTime = 0, nowTime = 0;
};

void Advance(Tracked* row, std::int64_t count, bool firstScan, std::string why = "-") {
  row->previous = row->now;
  row->now = count;
  row->why = std::move(why);
  if (firstScan) row->first = count;
}

void Update(Watch* watch, const QueueStats& stats, Clock::time_point at) {
  const bool firstScan = watch->scans == 0;
  if (firstScan) {
    watch->firstAt = at;
    watch->firstTime = stats.scanTime;
  }
  watch->nowAt = at;
  watch->nowTime = stats.scanTime;
  ++watch->scans;
  Advance(&watch->total, stats.totals.count, firstScan, WhyText(stats.totals));
  for (int kind = 0; kind < kUnprocessedKinds; ++kind)
    Advance(&watch->kinds[kind], stats.kinds[kind].count, firstScan);
  for (auto& entry : watch->destinations) Advance(&entry.second, 0, firstScan);
  for (const DestinationStats* row : stats.destinations) {
    Tracked& tracked = watch->destinations[std::string(row->name)];
    tracked.name = std::string(row->name);
    tracked.why = WhyText(*row);
    tracked.now = row->count;
    if (firstScan) tracked.first = row->count;
  }
  for (auto entry = watch->destinations.begin(); entry != watch->destinations.end();) {
    const Tracked& row = entry->second;
    if (row.now == 0 && row.previous == 0 && row.first == 0)
      entry = watch->destinations.erase(entry);
    else
      ++entry;
  }
}

double MinutesWatched(const Watch& watch) {
  return std::chrono::duration<double>(watch.nowAt - watch.firstAt).count() / 60.0;
}

std::string Signed(std::int64_t change) { return (change > 0 ? "+" : "") + std::to_string(change); }

std::string Rate(double perMinute) {
  char text[48];
  std::snprintf(text, sizeof text, "%.1f", perMinute);
  return text;
}

// A row's cells: count, change since the previous scan and since the
// first, messages drained a minute since the first (negative: it grows),
// a mark where it grew since the previous scan, why its mail waits, the
// label.
std::vector<std::string> Cells(const Watch& watch, const Tracked& row, const std::string& label) {
  const bool again = watch.scans > 1;
  const double minutes = MinutesWatched(watch);
  return {std::to_string(row.now),
          again ? Signed(row.now - row.previous) : "-",
          again ? Signed(row.now - row.first) : "-",
          again && minutes > 0 ? Rate(static_cast<double>(row.first - row.now) / minutes) : "-",
          again && row.now > row.previous ? "*" : "",
          row.why,
          label};
}

// The lines of one scan's table, columns aligned: the destinations the
// view shows, in its order (with --top the N largest and the N oldest),
// then those drained since an earlier scan; what is not shown, left out by
// --top or by the window's height, said in one line with its messages.
std::vector<std::string> Table(const Watch& watch, const StatView& view, bool everyRow, int terminalRows) {
  std::vector<const Tracked*> rows;
  for (const DestinationStats* row : view.shown) {
    const auto tracked = watch.destinations.find(std::string(row->name));
    if (tracked != watch.destinations.end()) rows.push_back(&tracked->second);
  }
  if (everyRow) {
    std::vector<const Tracked*> drained;
    for (const auto& entry : watch.destinations)
      if (entry.second.now == 0) drained.push_back(&entry.second);
    std::sort(drained.begin(), drained.end(), [](const Tracked* a, const Tracked* b) {
      return ComesBefore(SortKey::Name, {0, false, 0, a->name}, {0, false, 0, b->name});
    });
    rows.insert(rows.end(), drained.begin(), drained.end());
  }
  std::vector<std::vector<std::string>> cells = {
      {"count", "change", "since first", "drain/min", "grew", "why", "destination"},
      Cells(watch, watch.total, "(total)")};
  std::vector<std::vector<std::string>> kindCells;
  for (int kind = 0; kind < kUnprocessedKinds; ++kind) {
    const Tracked& row = watch.kinds[kind];
    if (row.now > 0 || row.previous > 0 || row.first > 0)
      kindCells.push_back(Cells(watch, row, kUnprocessedKindLabels[kind]));
  }
  // On a terminal the table fits the window: the title, the header, the
  // total, the unprocessed rows, a line for the rest and the cursor's.
  std::size_t room = rows.size();
  if (terminalRows > 0) {
    const std::size_t fixed = 5 + kindCells.size();
    room =
        static_cast<std::size_t>(terminalRows) > fixed ? static_cast<std::size_t>(terminalRows) - fixed : 0;
    room = std::min(room, rows.size());
  }
  for (std::size_t i = 0; i < room; ++i) cells.push_back(Cells(watch, *rows[i], ShownName(rows[i]->name)));
  cells.insert(cells.end(), kindCells.begin(), kindCells.end());
  AlignedTable table({{}, {}, {}, {}, {}, {2, true}});  // the reason in words
  for (const auto& line : cells) table.Measure(line);
  std::vector<std::string> lines;
  for (const auto& line : cells) lines.push_back(table.Line(line));
  std::size_t more = view.leftOut;
  std::int64_t messages = view.rest.count;
  for (std::size_t i = room; i < rows.size(); ++i) {
    ++more;
    messages += rows[i]->now;
  }
  if (more > 0)
    lines.push_back("... and " + std::to_string(more) +
                    (more == 1 ? " more destination" : " more destinations") + " with " +
                    std::to_string(messages) + (messages == 1 ? " message" : " messages"));
  return lines;
}

// How the table reaches the screen or the log.
enum class Display { Log, Sequences, Console };

// On a terminal each line is cut to the window's width: a line that
// wrapped would push the header off the screen. A console that takes no
// sequences moves to the next line as soon as its last column is written,
// so there the line leaves that column free.
std::string Fitted(const std::string& line, int columns) {
  return columns > 0 ? std::string(FitColumns(line, static_cast<std::size_t>(columns))) : line;
}

void Show(Out& out, Display display, bool firstDraw, int columns, const std::vector<std::string>& lines) {
  std::string text;
  switch (display) {
    case Display::Sequences:
      // Home, each line over the last one's, the rest of the screen cleared:
      // no flicker, and nothing of a longer table left below.
      text = firstDraw ? "\x1b[2J\x1b[H" : "\x1b[H";
      for (const std::string& line : lines) text += Fitted(line, columns) + "\x1b[K\n";
      text += "\x1b[J";
      break;
    case Display::Console:
      platform::ClearConsole();
      for (const std::string& line : lines) text += Fitted(line, columns - 1) + "\n";
      break;
    case Display::Log:
      for (const std::string& line : lines) text += line + "\n";
      text += "\n";
      break;
  }
  out << text;
}

std::string Scans(int count) { return std::to_string(count) + (count == 1 ? " scan" : " scans"); }

std::string Summary(const Watch& watch) {
  const std::string failed =
      watch.failed == 0 ? "" : " (" + std::to_string(watch.failed) + " could not read the queue)";
  // Interrupted in the first scan, or no scan could read the queue.
  if (watch.scans == 0)
    return "twqueuestat: no scan counted the queue" +
           (watch.failed == 0 ? "" : ": " + Scans(watch.failed) + failed) + "\n";
  std::string line = "twqueuestat: " + Scans(watch.scans + watch.failed) + failed + " from " +
                     IsoTime(watch.firstTime) + " to " + IsoTime(watch.nowTime) + ": " +
                     std::to_string(watch.total.first) + " messages at the first, " +
                     std::to_string(watch.total.now) + " at the last";
  const double minutes = MinutesWatched(watch);
  if (watch.scans > 1 && minutes > 0) {
    const double rate = static_cast<double>(watch.total.first - watch.total.now) / minutes;
    line += rate >= 0 ? ", draining " + Rate(rate) + " messages a minute"
                      : ", growing by " + Rate(-rate) + " messages a minute";
  }
  return line + "\n";
}

}  // namespace

int WatchQueue(const std::string& queue, platform::PathForm form, const StatOptions& options) {
  platform::CatchInterrupt(OnInterrupt);
  const bool terminal = platform::OutputIsTerminal();
  const Display display = !terminal                             ? Display::Log
                          : platform::EnableTerminalSequences() ? Display::Sequences
                                                                : Display::Console;
  const std::string filters = FiltersInWords(options.filter, ShownName);
  const auto interval = std::chrono::seconds(options.watch);
  Watch watch;
  Out out = RunOutput();
  std::string reason;
  for (int attempt = 1; !interrupted; ++attempt) {
    const Clock::time_point began = Clock::now();
    const std::int64_t scanTime = static_cast<std::int64_t>(std::time(nullptr));
    std::vector<std::string> lines = {IsoTime(scanTime) + "  scan " + std::to_string(attempt) + " of " +
                                      ShownName(queue) + ", every " + std::to_string(options.watch) + "s" +
                                      (filters.empty() ? "" : "; " + filters)};
    // The window as the scan ends: the table fits it (a log has none).
    platform::TerminalWindow window;
    {
      QueueStats stats;
      ScanHooks hooks = FilteredBy(options.filter);
      hooks.progress = [](std::int64_t, std::int64_t) { return !interrupted; };
      const std::string absent = QueueFolderProblem(queue, form);
      if (absent.empty()) CollectQueueStats(queue, form, scanTime, &stats, hooks);
      if (interrupted) break;  // a scan cut short counts nothing
      if (display != Display::Log) window = platform::TerminalWindowSize();
      const std::string failure = absent.empty() ? WhyScanFailed(stats) : absent;
      if (!failure.empty()) {
        lines.push_back(ShownName(failure));
        ++watch.failed;
      } else {
        if (stats.outcome.end == ScanEnd::MemoryRanOut)
          lines.push_back("memory ran out: the counts are incomplete");
        if (stats.unjudged > 0)
          lines.push_back(std::to_string(stats.unjudged) +
                          " command files could not be read to tell whether the filters take them");
        Update(&watch, stats, began);
        const StatView view = MakeView(stats, options.Shape());
        const std::vector<std::string> table = Table(watch, view, options.top < 0, window.rows);
        lines.insert(lines.end(), table.begin(), table.end());
      }
    }
    // The scan's names are no longer held: its entries go, and the next
    // scan starts from nothing.
    ReleaseDestinations();
    Show(out, display, attempt == 1, window.columns, lines);
    if (!FlushOutput(&reason)) {
      SayOutputFailure(reason);
      return 1;
    }
    while (!interrupted && Clock::now() - began < interval)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // On a terminal the "^C" it echoed goes first.
  out << (display == Display::Sequences ? "\r\x1b[K" : "") << Summary(watch);
  if (!FlushOutput(&reason)) {
    SayOutputFailure(reason);
    return 1;
  }
  // A watch that never once read the queue is no watch of it.
  return watch.scans == 0 && watch.failed > 0 ? 1 : 0;
}
