// twqueuestat's command line.
#pragma once

#include <cstdint>
#include <string>

#include "stat/message_filter.h"
#include "stat/stat_format.h"
#include "stat/threshold.h"

enum class OutputFormat { Text, Json, Csv, Prometheus };

struct StatOptions {
  std::string queue;  // a folder in the system's own form; empty: the server's outbound queue
  OutputFormat format = OutputFormat::Text;
  SortKey sort = SortKey::Count;
  long long top = -1;  // -1: every destination
  std::string output;  // a file of this system to write; empty: standard output
  // Thresholds in the monitoring-plugins' range format. Any of them given
  // makes the run a monitoring check.
  Threshold warning, critical;              // messages in the queue
  Threshold domainWarning, domainCritical;  // messages of the largest destination
  Threshold ageWarning, ageCritical;        // minutes the oldest message has waited
  long long perfdataDestinations = 0;       // performance data for this many destinations
  long long timeout = -1;                   // seconds; -1: not given (30 in a check, none otherwise)
  MessageFilter filter;                     // which messages count; every one when empty
  bool list = false;                        // a line per message instead of per destination
  bool print0 = false;                      // the list as paths only, each ended by a zero byte
  long long watch = -1;                     // seconds between scans; -1: one scan

  bool CheckMode() const {
    return warning.given || critical.given || domainWarning.given || domainCritical.given ||
           ageWarning.given || ageCritical.given;
  }
};

// The exit status of a check that could not be made, and of a command line
// that could not be understood, as monitoring expects.
constexpr int kCheckUnknown = 3;

// Parses the command line. True: run with `options`. False: the run ends
// with *exitStatus, after the help or the version on standard output (0),
// or a message naming the problem and the usage on standard error (3; when
// the command line asked for a check, the "QUEUE UNKNOWN" line on standard
// output too).
bool ParseStatOptions(int argc, char** argv, StatOptions* options, int* exitStatus);
