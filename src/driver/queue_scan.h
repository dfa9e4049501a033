// The walk over a queue folder that both programs make: every command file
// read and counted for its destination, and what could not be seen said.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/platform.h"

struct QueueMessage;
struct DestinationEntry;

// Called for each command file once the tally has counted it, with the
// entry that counted it: where a second program keeps more per destination.
// `listed` is how many entries the listing holds (-1 where the system does
// not say). False stops the scan there (a deadline).
using FileCounted =
    std::function<bool(const QueueMessage& message, const DestinationEntry* entry, std::int64_t listed)>;

// The outbound queue of a connector root: the root and "\SMTP\Outgoing".
std::string OutboundQueueDirectory(const char* connectorRoot);

// The pattern of a queue's command files: the folder and "\*.MAI".
std::string CommandFilePattern(const std::string& queueDirectory);

// How a scan ended. A queue folder that cannot be listed is never an empty
// queue, and counts that stop short are never the whole queue.
enum class ScanEnd {
  Finished,          // every listed entry was counted, or none matched
  FolderUnreadable,  // the folder is there but cannot be listed
  MemoryRanOut,      // the counts stop where memory ran out
  Stopped,           // the caller stopped the scan before its end
};

struct ScanOutcome {
  ScanEnd end = ScanEnd::Finished;
  std::string folderReason;  // why the folder could not be listed, in words ("permission denied")
  // Command files that could not be opened because the process had no file
  // descriptor left: counted, but their contents are not known, and the
  // reason is the tool's, not the queue's.
  std::int64_t withoutDescriptors = 0;
};

// Visits every entry of the queue directory whose name ends in ".MAI" (any
// case, any kind of entry), reads it into `message` and counts it for its
// destination. The pattern's folder is in the form given. Returns the number
// of entries visited and counted; *outcome says how the scan ended.
// `listed` hears how many entries the listing holds before the first is read.
// `retryBusy`: a file held by another program is read again once the rest
// are, after a short pause, and counted then (busy only if it still is).
std::int64_t ScanOutboundQueue(const std::string& searchPattern, platform::PathForm form,
                               QueueMessage& message, ScanOutcome* outcome,
                               const FileCounted& counted = nullptr,
                               const std::function<void(std::int64_t entries)>& listed = nullptr,
                               bool retryBusy = false);

// The line on standard error that says the counts stop where memory ran out.
void SayMemoryRanOut();
