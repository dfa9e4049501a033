#include "driver/queue_scan.h"

#include <cstdio>
#include <new>

#include "driver/run_state.h"
#include "platform/platform.h"
#include "queue/queue_message.h"
#include "report/destination_rows.h"
#include "report/report_state.h"
#include "tally/destination_tally.h"

RunState g_run;

namespace {

struct ListingCloser {
  platform::Listing* listing;
  ~ListingCloser() { platform::CloseListing(listing); }
};

}  // namespace

void SayMemoryRanOut() {
  std::fflush(stdout);
  std::fprintf(stderr, "Memory Error: The counts are incomplete because memory ran out\n");
}

std::int64_t ScanOutboundQueue(const std::string& searchPattern, platform::PathForm form,
                               QueueMessage& message, ScanProblems* problems, const FileCounted& counted) {
  std::int64_t visits = 0;
  *problems = ScanProblems();
  // A queue of millions of messages, each for its own destination, can
  // exhaust a 32-bit process. What was counted until then is still worth
  // showing, so the scan stops there and the run goes on.
  try {
    const char* name = nullptr;
    platform::Listing* listing = nullptr;
    const platform::ListingResult listed =
        platform::FindFirstEntry(searchPattern.c_str(), form, &listing, &name, &problems->folderReason);
    problems->folderUnreadable = listed == platform::ListingResult::Unreadable;
    if (listed != platform::ListingResult::Okay) return 0;
    const ListingCloser closer{listing};
    do {
      // Every entry counts and reaches the tally, readable or not, so the
      // destination totals always add up to the count line.
      message.Reset(false);
      message.destinationDomain.clear();
      message.connectorName = "SMTP";
      message.fileName = name;
      message.ReadCommandFile(listing);
      const DestinationEntry* entry = AddDestination(message.destinationDomain, message.statusCode);
      if (counted) counted(message, entry);
      ++visits;
    } while (platform::FindNextEntry(listing, &name));
  } catch (const std::bad_alloc&) {
    problems->memoryRanOut = true;
  }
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
  ScanProblems problems;
  const std::int64_t visits = ScanOutboundQueue(searchPattern, platform::PathForm::Tool, message, &problems);
  std::printf("Emails in SMTP outbound queue: %lld\n", static_cast<long long>(visits));
  if (problems.memoryRanOut) SayMemoryRanOut();
  if (problems.folderUnreadable) {
    // The count line says 0 as it always has; this line says it is no
    // empty queue but one that could not be seen.
    std::fflush(stdout);
    std::fprintf(stderr, "File Access Error: Could not read the outbound queue folder %s\n",
                 g_run.outboundQueueDirectory.c_str());
  }
  WriteDestinationRows();
  OpenReportInViewer();
  return 0;
}
