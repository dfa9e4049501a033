// twqueuediag's run, from the registry lookup to the browser.
#include "driver/queue_diagnostic.h"

#include <cstdio>

#include "driver/queue_scan.h"
#include "driver/run_state.h"
#include "platform/platform.h"
#include "queue/queue_message.h"
#include "registry/registry_settings.h"
#include "report/console_text.h"
#include "report/destination_rows.h"
#include "report/report_state.h"
#include "tally/destination_tally.h"

RunState g_run;

int RunQueueDiagnostic() {
  QueueMessage message;
  ReadConnectorRoot(g_run.connectorRoot);
  g_run.outboundQueueDirectory = OutboundQueueDirectory(g_run.connectorRoot);
  PrintText(stdout,
            "Checking outbound queue... this could take time if you have a lot of emails in queue.\n");
  std::fflush(stdout);  // seen before the long scan, even through a pipe
  const std::string searchPattern = CommandFilePattern(g_run.outboundQueueDirectory);
  EmptyDestinationList();
  BuildReportPath();
  g_tally.largestTotal = 0;
  WriteReportHead();
  ScanOutcome outcome;
  const std::int64_t visits = ScanOutboundQueue(searchPattern, platform::PathForm::Tool, message, &outcome);
  PrintText(stdout, "Emails in SMTP outbound queue: %lld\n", static_cast<long long>(visits));
  if (outcome.end == ScanEnd::MemoryRanOut) SayMemoryRanOut();
  // The count line says 0 as it always has for a queue that could not be
  // seen; these lines say it is no empty queue. An existing folder without
  // command files is an empty queue, and says nothing.
  const char* unseen = nullptr;
  if (outcome.end == ScanEnd::FolderUnreadable)
    unseen = "read";
  else if (visits == 0 &&
           !platform::IsDirectory(g_run.outboundQueueDirectory.c_str(), platform::PathForm::Tool))
    unseen = "find";
  if (unseen) {
    std::fflush(stdout);
    PrintText(stderr, "File Access Error: Could not %s the outbound queue folder %s\n", unseen,
              g_run.outboundQueueDirectory.c_str());
  }
  // Files the tool could not open for want of descriptors are its own
  // limit, not unreadable mail.
  if (outcome.withoutDescriptors > 0) {
    std::fflush(stdout);
    PrintText(stderr, "File Access Error: Could not open %lld command files for lack of file descriptors\n",
              static_cast<long long>(outcome.withoutDescriptors));
  }
  WriteDestinationRows();
  OpenReportInViewer();
  return 0;
}
