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
using FileCounted = std::function<void(const QueueMessage& message, const DestinationEntry* entry)>;

// The outbound queue of a connector root: the root and "\SMTP\Outgoing".
std::string OutboundQueueDirectory(const char* connectorRoot);

// The pattern of a queue's command files: the folder and "\*.MAI".
std::string CommandFilePattern(const std::string& queueDirectory);

// What a scan could not see. A queue folder that cannot be listed is never
// an empty queue, and counts that stop short are never the whole queue.
struct ScanProblems {
  bool memoryRanOut = false;      // the counts stop where memory ran out
  bool folderUnreadable = false;  // the folder is there but cannot be listed
  std::string folderReason;       // why, in words ("permission denied")
};

// Visits every entry of the queue directory whose name ends in ".MAI" (any
// case, any kind of entry), reads it into `message` and counts it for its
// destination. The pattern's folder is in the form given. Returns the number
// of entries visited and counted; *problems says what kept it from the rest.
std::int64_t ScanOutboundQueue(const std::string& searchPattern, platform::PathForm form,
                               QueueMessage& message, ScanProblems* problems,
                               const FileCounted& counted = nullptr);

// The line on standard error that says the counts stop where memory ran out.
void SayMemoryRanOut();
