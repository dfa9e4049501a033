#include "queue/queue_message.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"

namespace {

constexpr std::size_t kWorkBufferSize = 16384;

// A line longer than this arrives in pieces, each handled as a line.
constexpr int kLineBufferSize = 25000;

constexpr char kDomainKey[] = "DomainName=";
constexpr char kStatusKey[] = "StatusCode=";
constexpr std::size_t kKeyLength = sizeof kDomainKey - 1;
static_assert(sizeof kStatusKey - 1 == kKeyLength, "both keys have 11 characters");

bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

CommandFileState StateOfFailedOpen(platform::OpenResult result) {
  switch (result) {
    case platform::OpenResult::Gone: return CommandFileState::Vanished;
    case platform::OpenResult::NotAFile: return CommandFileState::NotAFile;
    case platform::OpenResult::Busy: return CommandFileState::Busy;
    case platform::OpenResult::Denied: return CommandFileState::Denied;
    case platform::OpenResult::NoDescriptors: return CommandFileState::NoDescriptors;
    default: return CommandFileState::OpenFailed;
  }
}

}  // namespace

QueueMessage::QueueMessage() {
  Reset(true);
  workBuffer = static_cast<char*>(std::malloc(kWorkBufferSize));
  if (workBuffer) workBuffer[0] = '\0';
}

QueueMessage::~QueueMessage() { std::free(workBuffer); }

void QueueMessage::Reset(bool initial) {
  statusCode = 0;
  facts = platform::FileFacts();
  fileState = CommandFileState::Read;
  connectorName.clear();
  fileName.clear();
  destinationDomain.clear();
  if (initial) workBuffer = nullptr;
}

std::int32_t ParseStatusCode(const char* text) {
  while (IsSpace(*text)) ++text;
  const bool negative = *text == '-';
  if (*text == '-' || *text == '+') ++text;
  std::int64_t value = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    if (value <= INT64_C(1) << 32) value = value * 10 + (*text - '0');
  }
  if (negative) value = -value;
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<std::int32_t>(value);
}

int QueueMessage::ReadCommandFile(platform::Listing* queueListing) {
  // One line buffer for the whole run: every piece read is terminated, so
  // nothing needs clearing between files.
  static char line[kLineBufferSize];
  platform::TextFile* file = nullptr;
  const platform::OpenResult opened = platform::OpenListedFile(queueListing, fileName.c_str(), &file);
  if (opened != platform::OpenResult::Okay) {
    fileState = StateOfFailedOpen(opened);
    // A message that cannot be read has waited all the same: its time,
    // where a look at the name tells it.
    if (fileState != CommandFileState::Vanished && fileState != CommandFileState::NotAFile)
      facts = platform::ListedFileFacts(queueListing, fileName.c_str());
    return 1;
  }
  // Closed however the reading ends, running out of memory included.
  struct Closer {
    platform::TextFile* file;
    ~Closer() { platform::CloseTextFile(file); }
  } closer{file};
  facts = platform::FileFactsOf(file);
  while (platform::ReadTextLine(file, line, kLineBufferSize)) {
    // The text ends at its first zero byte; only a line feed is cut, so a
    // last line without one keeps every character.
    std::size_t length = std::strlen(line);
    if (length > 0 && line[length - 1] == '\n') line[--length] = '\0';
    // Each key, wherever it stands in the line, ends in '=': one pass over
    // the line's '=' signs finds the first of each.
    const char* end = line + length;
    bool domainSeen = false;
    bool statusSeen = false;
    for (const char* sign = line + kKeyLength - 1; sign < end && !(domainSeen && statusSeen); ++sign) {
      sign = static_cast<const char*>(std::memchr(sign, '=', static_cast<std::size_t>(end - sign)));
      if (!sign) break;
      const char* key = sign - (kKeyLength - 1);
      if (!domainSeen && std::memcmp(key, kDomainKey, kKeyLength - 1) == 0) {
        domainSeen = true;
        const std::size_t valueLength = static_cast<std::size_t>(end - (sign + 1));
        destinationDomain.assign(sign + 1, valueLength < kDomainMaxLength ? valueLength : kDomainMaxLength);
      } else if (!statusSeen && std::memcmp(key, kStatusKey, kKeyLength - 1) == 0) {
        statusSeen = true;
        statusCode = ParseStatusCode(sign + 1);
      }
    }
  }
  if (platform::ReadFailed(file)) {
    // Part of a file is no message: its destination may be cut short.
    fileState = CommandFileState::ReadFailed;
    destinationDomain.clear();
    statusCode = 0;
  }
  return 1;
}
