#include "driver/queue_scan.h"

#include <cstdio>
#include <new>

#include "platform/platform.h"
#include "queue/queue_message.h"
#include "tally/destination_tally.h"

namespace {

struct ListingCloser {
  platform::Listing* listing;
  ~ListingCloser() { platform::CloseListing(listing); }
};

}  // namespace

std::string OutboundQueueDirectory(const char* connectorRoot) {
  return std::string(connectorRoot) + "\\SMTP\\Outgoing";
}

std::string CommandFilePattern(const std::string& queueDirectory) { return queueDirectory + "\\*.MAI"; }

void SayMemoryRanOut() {
  std::fflush(stdout);
  std::fprintf(stderr, "Memory Error: The counts are incomplete because memory ran out\n");
}

std::int64_t ScanOutboundQueue(const std::string& searchPattern, platform::PathForm form,
                               QueueMessage& message, ScanOutcome* outcome, const FileCounted& counted,
                               const std::function<void(std::int64_t entries)>& listed) {
  std::int64_t visits = 0;
  *outcome = ScanOutcome();
  // A queue of millions of messages, each for its own destination, can
  // exhaust a 32-bit process. What was counted until then is still worth
  // showing, so the scan stops there and the run goes on.
  try {
    const char* name = nullptr;
    platform::Listing* listing = nullptr;
    const platform::ListingResult result =
        platform::FindFirstEntry(searchPattern.c_str(), form, &listing, &name, &outcome->folderReason);
    if (result == platform::ListingResult::Unreadable) outcome->end = ScanEnd::FolderUnreadable;
    if (result != platform::ListingResult::Okay) return 0;
    const ListingCloser closer{listing};
    const std::int64_t entries = platform::ListedEntryCount(listing);
    if (listed) listed(entries);
    do {
      // Every entry counts and reaches the tally, readable or not, so the
      // destination totals always add up to the count line.
      message.Reset(false);
      message.destinationDomain.clear();
      message.connectorName = "SMTP";
      message.fileName = name;
      message.ReadCommandFile(listing);
      const DestinationEntry* entry = AddDestination(message.destinationDomain, message.statusCode);
      ++visits;
      if (message.fileState == CommandFileState::NoDescriptors) ++outcome->withoutDescriptors;
      if (counted && !counted(message, entry, entries)) {
        outcome->end = ScanEnd::Stopped;
        break;
      }
    } while (platform::FindNextEntry(listing, &name));
  } catch (const std::bad_alloc&) {
    outcome->end = ScanEnd::MemoryRanOut;
  }
  return visits;
}
