// twqueuestat: the outbound queue in numbers, for people at a console
// (a table), for scripts (JSON, CSV) and for monitoring (a check with
// thresholds and exit statuses). Reads the queue as twqueuediag does and
// changes nothing: no report, no browser.
#include <cstdio>
#include <ctime>
#include <string>

#include "driver/queue_scan.h"
#include "platform/platform.h"
#include "registry/registry_settings.h"
#include "stat/queue_stats.h"
#include "stat/stat_options.h"
#include "stat/stat_output.h"

namespace {

// No queue to read: a message, and 1, or the check's UNKNOWN.
int QueueNotFound(const StatOptions& options, const std::string& why) {
  std::fflush(stdout);
  if (options.CheckMode()) {
    std::printf("QUEUE UNKNOWN - %s\n", why.c_str());
    return kCheckUnknown;
  }
  std::fprintf(stderr, "twqueuestat: %s\n", why.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  platform::PrepareProcess();
  StatOptions options;
  int exitStatus = 0;
  if (!ParseStatOptions(argc, argv, &options, &exitStatus)) return exitStatus;

  std::string queue = options.queue;
  if (queue.empty()) {
    char root[kConnectorRootSize] = {};
    if (!ReadConnectorRoot(root) || root[0] == '\0')
      return QueueNotFound(
          options,
          "the server's settings name no connector root (HKEY_LOCAL_MACHINE\\SOFTWARE\\Tarnwick"
          "\\Tarnwick\\CONNECTORS, \"Connector Root Directory\")");
    queue = std::string(root) + "\\SMTP\\Outgoing";
  }
  if (!platform::IsDirectory(queue.c_str())) return QueueNotFound(options, "no queue folder at " + queue);

  QueueStats stats;
  CollectQueueStats(queue, static_cast<std::int64_t>(std::time(nullptr)), &stats);
  if (stats.memoryRanOut) SayMemoryRanOut();
  if (options.CheckMode()) return WriteStatCheck(stats, options);
  switch (options.format) {
    case OutputFormat::Text: WriteStatText(stats, options); break;
    case OutputFormat::Json: WriteStatJson(stats, options); break;
    case OutputFormat::Csv: WriteStatCsv(stats, options); break;
  }
  return 0;
}
