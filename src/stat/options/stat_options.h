// twqueuestat's command line.
#pragma once

#include <string>
#include <vector>

#include "stat/scan/message_filter.h"
#include "stat/view/check_rules.h"
#include "stat/view/row_order.h"
#include "stat/view/stat_view.h"
#include "stat/write/formats.h"

struct StatOptions {
  std::string queue;  // a folder in the system's own form; empty: the server's outbound queue
  const Format* format = &Formats()[0];  // --format's row: text unless given, the check's for a threshold
  SortKey sort = SortKey::Count;
  long long top = -1;         // -1: not given (every destination, or the format's own number)
  std::string output;         // a file of this system to write; empty: standard output
  CheckRules check;           // the thresholds of a format that judges
  long long timeout = -1;     // seconds; -1: not given (30 in a check, none otherwise)
  MessageFilter filter;       // which messages count; every one when empty
  bool list = false;          // a line per message instead of per destination
  bool print0 = false;        // the list as paths only, each ended by a zero byte
  long long watch = -1;       // seconds between scans; -1: one scan
  bool states = false;        // the table shows a column per delivery state instead of the ages
  std::vector<Label> labels;  // --label NAME=VALUE, in the order given
  bool eventLog = false;      // one event in the system's log: a check's verdict, any other run's failure

  // The format the run writes: --print0's paths, or --format's.
  const Format& Writes() const;
  // How the run answers: the format's way.
  const Answering& Answers() const { return Writes().answering; }
  // How these options shape the view of a scan.
  ViewShape Shape() const;
};

// Parses the command line. True: run with `options`. False: the run ends
// with *exitStatus, after the help or the version on standard output (0),
// or a line naming the problem on standard error (3); a format that
// answers a monitoring system in its output (the check, PRTG) answers the
// problem there too, with its own status.
bool ParseStatOptions(int argc, char** argv, StatOptions* options, int* exitStatus);
