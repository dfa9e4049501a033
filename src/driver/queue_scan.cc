#include "driver/queue_scan.h"

#include <cstdio>

#include "driver/run_state.h"
#include "platform/platform.h"
#include "queue/queue_message.h"
#include "report/destination_rows.h"
#include "report/report_state.h"
#include "tally/destination_tally.h"

RunState g_run;

std::int64_t ScanOutboundQueue(const std::string& searchPattern, const std::string& queueDirectory,
                               QueueMessage& message) {
  const char* name = nullptr;
  platform::Listing* listing = platform::FindFirstEntry(searchPattern.c_str(), &name);
  if (!listing) return 0;
  std::int64_t visits = 0;
  do {
    // Every entry counts and reaches the tally, readable or not, so the
    // destination totals always add up to the count line.
    ++visits;
    message.Reset(false);
    message.destinationDomain.clear();
    message.connectorName = "SMTP";
    message.fileName = name;
    message.ReadCommandFile(queueDirectory);
    AddDestination(message.destinationDomain, message.statusCode);
  } while (platform::FindNextEntry(listing, &name));
  platform::CloseListing(listing);
  return visits;
}

int RunQueueDiagnostic() {
  QueueMessage message;
  ReadConnectorRoot(g_run.connectorRoot);
  g_run.outboundQueueDirectory = std::string(g_run.connectorRoot) + "\\SMTP\\Outgoing";
  std::printf("Checking outbound queue... this could take time if you have a lot of emails in queue.\n");
  std::fflush(stdout);  // seen before the long scan, even through a pipe
  const std::string searchPattern = g_run.outboundQueueDirectory + "\\*.MAI";
  EmptyDestinationList();
  BuildReportPath();
  g_tally.largestTotal = 0;
  WriteReportHead();
  const std::int64_t visits = ScanOutboundQueue(searchPattern, g_run.outboundQueueDirectory, message);
  std::printf("Emails in SMTP outbound queue: %lld\n", static_cast<long long>(visits));
  WriteDestinationRows();
  OpenReportInViewer();
  return 0;
}
