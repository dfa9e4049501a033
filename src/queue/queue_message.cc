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

}  // namespace

QueueMessage::QueueMessage() {
  Reset(true);
  workBuffer = static_cast<char*>(std::malloc(kWorkBufferSize));
  if (workBuffer) workBuffer[0] = '\0';
}

QueueMessage::~QueueMessage() { std::free(workBuffer); }

void QueueMessage::Reset(bool initial) {
  statusCode = 0;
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

int QueueMessage::ReadCommandFile(const std::string& queueDirectory) {
  // One line buffer for the whole run: every piece read is terminated, so
  // nothing needs clearing between files.
  static char line[kLineBufferSize];
  const std::string path = queueDirectory + "\\" + fileName;
  platform::TextFile* file = platform::OpenTextFile(path.c_str());
  if (!file) return 1;
  while (platform::ReadTextLine(file, line, kLineBufferSize)) {
    // The text ends at its first zero byte; only a line feed is cut, so a
    // last line without one keeps every character.
    std::size_t length = std::strlen(line);
    if (length > 0 && line[length - 1] == '\n') line[--length] = '\0';
    if (const char* key = std::strstr(line, kDomainKey)) {
      const char* value = key + kKeyLength;
      const std::size_t valueLength = static_cast<std::size_t>(line + length - value);
      destinationDomain.assign(value, valueLength < kDomainMaxLength ? valueLength : kDomainMaxLength);
    }
    if (const char* key = std::strstr(line, kStatusKey)) statusCode = ParseStatusCode(key + kKeyLength);
  }
  platform::CloseTextFile(file);
  return 1;
}
