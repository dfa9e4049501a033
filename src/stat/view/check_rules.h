// What a monitoring check judges: thresholds in the monitoring-plugins'
// range format on the queue, its largest destination and its oldest
// message, and how many destinations get performance data of their own.
#pragma once

#include "stat/view/threshold.h"

struct CheckRules {
  Threshold warning, critical;              // messages in the queue
  Threshold domainWarning, domainCritical;  // messages of the largest destination
  Threshold ageWarning, ageCritical;        // minutes the oldest message has waited
  long long perfdataDestinations = 0;       // performance data for this many destinations

  // Any threshold given makes the run a check.
  bool Given() const {
    return warning.given || critical.given || domainWarning.given || domainCritical.given ||
           ageWarning.given || ageCritical.given;
  }
};
