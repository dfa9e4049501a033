// The system log of a Linux host: syslog(3), which the system's logger
// (journald, rsyslog) takes from /dev/log.
#include <syslog.h>

#include "platform/platform.h"

namespace platform {

bool WriteSystemLog(const char* source, unsigned, EventSeverity severity, const char* text) {
  const int priority = severity == EventSeverity::Error     ? LOG_ERR
                       : severity == EventSeverity::Warning ? LOG_WARNING
                                                            : LOG_INFO;
  openlog(source, LOG_PID, LOG_USER);
  syslog(priority, "%s", text);
  closelog();
  return true;
}

}  // namespace platform
