#include "driver/queue_scan.h"

#include <chrono>
#include <cstdio>
#include <new>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "queue/queue_message.h"
#include "report/console_text.h"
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
  PrintText(stderr, "Memory Error: The counts are incomplete because memory ran out\n");
}

std::int64_t ScanOutboundQueue(const std::string& searchPattern, platform::PathForm form,
                               QueueMessage& message, ScanOutcome* outcome, const FileCounted& counted,
                               const std::function<void(std::int64_t entries)>& listed, bool retryBusy) {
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
    auto read = [&](const char* file) {
      message.Reset(false);
      message.destinationDomain.clear();
      message.connectorName = "SMTP";
      message.fileName = file;
      message.ReadCommandFile(listing);
    };
    // Every entry counts and reaches the tally, readable or not, so the
    // destination totals always add up to the count line.
    auto count = [&]() {
      const DestinationEntry* entry = AddDestination(message.destinationDomain, message.statusCode);
      ++visits;
      if (message.fileState == CommandFileState::NoDescriptors) ++outcome->withoutDescriptors;
      if (counted && !counted(message, entry, entries)) {
        outcome->end = ScanEnd::Stopped;
        return false;
      }
      return true;
    };
    std::vector<std::string> busy;
    bool going = true;
    do {
      read(name);
      if (retryBusy && message.fileState == CommandFileState::Busy)
        busy.push_back(name);
      else
        going = count();
    } while (going && platform::FindNextEntry(listing, &name));
    // The server holds a command file while it writes it: a moment later
    // most are free. One pause a scan, never one a file.
    if (going && !busy.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    for (std::size_t i = 0; going && i < busy.size(); ++i) {
      read(busy[i].c_str());
      going = count();
    }
  } catch (const std::bad_alloc&) {
    outcome->end = ScanEnd::MemoryRanOut;
  }
  return visits;
}
