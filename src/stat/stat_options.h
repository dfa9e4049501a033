// twqueuestat's command line.
#pragma once

#include <cstdint>
#include <string>

#include "stat/stat_format.h"

enum class OutputFormat { Text, Json, Csv };

struct StatOptions {
  std::string queue;  // a folder in the system's own form; empty: the server's outbound queue
  OutputFormat format = OutputFormat::Text;
  SortKey sort = SortKey::Count;
  long long top = -1;  // -1: every destination
  // Thresholds, "greater than N"; -1: not given. Any of them given makes
  // the run a monitoring check.
  long long warning = -1, critical = -1;
  long long domainWarning = -1, domainCritical = -1;
  long long ageWarning = -1, ageCritical = -1;  // minutes

  bool CheckMode() const {
    return warning >= 0 || critical >= 0 || domainWarning >= 0 || domainCritical >= 0 || ageWarning >= 0 ||
           ageCritical >= 0;
  }
};

// The exit status of a check that could not be made, as monitoring expects.
constexpr int kCheckUnknown = 3;

// Parses the command line. True: run with `options`. False: the run ends
// with *exitStatus, after the help or the version on standard output (0),
// or a message naming the problem and the usage on standard error (2, or
// 3 when the command line asked for a check).
bool ParseStatOptions(int argc, char** argv, StatOptions* options, int* exitStatus);
