#pragma once

#include <cstdint>
#include <functional>
#include <string>

struct QueueMessage;
struct DestinationEntry;

// Called for each command file once the tally has counted it, with the
// entry that counted it: where a second program keeps more per destination.
using FileCounted = std::function<void(const QueueMessage& message, const DestinationEntry* entry)>;

// Visits every entry of the queue directory whose name ends in ".MAI" (any
// case, any kind of entry), reads it into `message` and counts it for its
// destination. Returns the number of entries visited and counted. When
// memory runs out, the scan stops there and says so in *memoryRanOut.
std::int64_t ScanOutboundQueue(const std::string& searchPattern, QueueMessage& message, bool* memoryRanOut,
                               const FileCounted& counted = nullptr);

// The line on standard error that says the counts stop where memory ran out.
void SayMemoryRanOut();

// The whole run, from the registry lookup to the browser; the tool's output
// is its console lines, the report and the browser call.
int RunQueueDiagnostic();
