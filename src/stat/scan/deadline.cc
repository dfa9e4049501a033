#include "stat/scan/deadline.h"

#include <chrono>
#include <csignal>
#include <cstring>

#include "platform/platform.h"

namespace {

// Read by the backstop, which may interrupt anything: plain numbers only.
volatile std::sig_atomic_t filesRead = 0;
volatile std::sig_atomic_t filesListed = -1;
unsigned deadlineSeconds = 0;
bool answerIsCheck = false;
char outputFileName[4096] = {};
bool armed = false;
std::chrono::steady_clock::time_point deadline;

// Appends a number to `text` at `*at`, as the backstop may: no allocation.
void AppendNumber(char* text, std::size_t* at, long long value) {
  char digits[24];
  int count = 0;
  if (value < 0) value = 0;
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0);
  while (count > 0) text[(*at)++] = digits[--count];
}

void Append(char* text, std::size_t* at, const char* part) {
  for (; *part; ++part) text[(*at)++] = *part;
}

// The answer in a buffer of its own: with the line's start and end for the
// backstop, which writes it itself; bare for TimedOut.
std::size_t Answer(char* text, bool whole) {
  std::size_t at = 0;
  if (whole) Append(text, &at, answerIsCheck ? "QUEUE UNKNOWN - " : "twqueuestat: ");
  Append(text, &at, "timed out after ");
  AppendNumber(text, &at, deadlineSeconds);
  Append(text, &at, " s (");
  AppendNumber(text, &at, filesRead);
  if (filesListed >= 0) {
    Append(text, &at, " of ");
    AppendNumber(text, &at, filesListed);
  }
  Append(text, &at, whole ? " command files read)\n" : " command files read)");
  return at;
}

void Backstop() {
  char text[160];
  const std::size_t length = Answer(text, true);
  if (outputFileName[0]) platform::RemoveFile(outputFileName);
  platform::WriteNow(!answerIsCheck, text, length);
  platform::ExitNow(answerIsCheck ? 3 : 1);
}

}  // namespace

void StartDeadline(unsigned seconds, bool check, const std::string& outputFile) {
  deadlineSeconds = seconds;
  answerIsCheck = check;
  if (outputFile.size() < sizeof outputFileName)
    std::memcpy(outputFileName, outputFile.c_str(), outputFile.size() + 1);
  deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  armed = true;
  platform::ArmDeadline(seconds + 1, Backstop);
}

bool DeadlinePassed(std::int64_t read, std::int64_t listed) {
  filesRead = static_cast<std::sig_atomic_t>(read);
  filesListed = static_cast<std::sig_atomic_t>(listed);
  return armed && std::chrono::steady_clock::now() >= deadline;
}

std::string TimedOut() {
  char text[160];
  return std::string(text, Answer(text, false));
}
