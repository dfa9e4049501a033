// twqueuestat --watch: is the queue draining? The queue scanned again and
// again until Ctrl-C, each destination's count shown with its change since
// the previous scan and since the first, and how fast it drains.
#pragma once

#include <string>

#include "platform/platform.h"
#include "stat/options/stat_options.h"

// Watches the queue folder, a path in the form given. On a terminal the
// table is redrawn in place; otherwise each scan writes a table with the
// time it began, for a log. Ctrl-C (or SIGTERM, or SIGHUP on POSIX) ends
// it with a summary line of every scan: 0, or 1 when no scan could read the
// queue; 1 too when the output can no longer be written.
int WatchQueue(const std::string& queue, platform::PathForm form, const StatOptions& options);
