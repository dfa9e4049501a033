// twqueuestat's one view of a scan: everything its outputs show, worked out
// once from the scan's numbers and the options that shape them. Writers
// only write a view; which destinations are shown, what --top left out,
// what the scan could not see and a check's verdict are decided here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "stat/scan/message_filter.h"
#include "stat/scan/queue_stats.h"
#include "stat/view/check_rules.h"
#include "stat/view/row_order.h"

// A label of every series and document (--label NAME=VALUE): what tells
// two queues apart in one monitoring system.
struct Label {
  std::string name;
  std::string value;
};

// What the scan could not see, each named.
struct Unseen {
  bool memoryRanOut = false;  // the counts stop where memory ran out
  // Command files counted without a destination or state: they could not
  // be read (permission, I/O error).
  std::uint64_t unreadable = 0;
  // Command files the server still held after they were tried again.
  std::uint64_t busy = 0;
  // Files left out because they could not be read to tell whether the
  // filters take them.
  std::uint64_t undecided = 0;

  // Whether the numbers are those of the whole queue: the folder was listed
  // and the scan ran to its end. Files that could not be read do not make
  // a scan incomplete: they are counted in fields of their own.
  bool Complete() const { return !memoryRanOut; }
};

// A check's statuses, as monitoring takes them.
enum CheckStatus { kCheckOk = 0, kCheckWarning = 1, kCheckCritical = 2, kCheckUnknown = 3 };

// A check's verdict on the view.
struct CheckVerdict {
  // What each threshold makes of its value: OK, WARNING or CRITICAL.
  int countStatus = kCheckOk;
  int largestStatus = kCheckOk;  // the largest destination's messages
  int ageStatus = kCheckOk;      // the oldest message's minutes of waiting
  int measured = kCheckOk;       // the worst of the three
  // The answer: what every threshold says for every way the files the scan
  // could not read could belong (to any destination, matching a filter or
  // not); UNKNOWN where they could change it, unless one is critical
  // whatever they are.
  int status = kCheckOk;
  // The destinations with performance data of their own: the largest.
  std::vector<const DestinationStats*> perfdata;
  // Destinations past a threshold of their own, shown or not, in the
  // order of the view, at most kMostAlerts of them; how many more there are.
  struct Alert {
    const DestinationStats* row;
    int status;
  };
  std::vector<Alert> alerts;
  std::size_t moreAlerts = 0;
};

// A monitoring system shows the lines after the status line; a flood of
// destinations must not bury it.
constexpr std::size_t kMostAlerts = 20;

struct StatView {
  const QueueStats* stats = nullptr;
  const MessageFilter* filter = nullptr;  // never null; empty when nothing is filtered
  // The destinations to show, in order: with --top N, those among the N
  // with the most messages or among the N that have waited longest, so
  // that a stuck destination with one message is never hidden.
  std::vector<const DestinationStats*> shown;
  // The destinations --top left out, and all of them as one row (no name).
  std::size_t leftOut = 0;
  DestinationStats rest;
  // The destination with the most messages; null in a queue without one.
  const DestinationStats* largest = nullptr;
  Unseen unseen;
  const CheckRules* rules = nullptr;  // a check's; null when none was asked
  CheckVerdict verdict;               // set where rules are
  bool stateColumns = false;          // the table shows a column per state instead of the ages
  const std::vector<Label>* labels = nullptr;
};

// How the options shape a view.
struct ViewShape {
  SortKey sort = SortKey::Count;
  long long top = -1;  // the largest and the oldest destinations shown, this many of each; -1: every one
  const MessageFilter* filter = nullptr;
  const CheckRules* check = nullptr;  // null: no check
  bool stateColumns = false;
  const std::vector<Label>* labels = nullptr;
};

// The view of a scan. The stats and what the shape points to must outlive it.
StatView MakeView(const QueueStats& stats, const ViewShape& shape);
