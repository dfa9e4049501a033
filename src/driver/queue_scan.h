#pragma once

#include <cstdint>
#include <string>

struct QueueMessage;

// Visits every entry of the queue directory whose name ends in ".MAI" (any
// case, any kind of entry), reads it into `message` and counts it for its
// destination. Returns the number of entries visited and counted. When
// memory runs out, the scan stops there and says so in *memoryRanOut.
std::int64_t ScanOutboundQueue(const std::string& searchPattern, QueueMessage& message, bool* memoryRanOut);

// The whole run, from the registry lookup to the browser; the tool's output
// is its console lines, the report and the browser call.
int RunQueueDiagnostic();
