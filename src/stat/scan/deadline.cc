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
// Set before the deadline is armed and only read after: plain bytes.
char newFileName[4096] = {};
char outputPath[4096] = {};
char failedScan[1024] = {};
std::size_t failedScanLength = 0;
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
  // The output says the scan failed, as when the clock is seen between
  // files; or, where the format has no words for that, goes.
  if (failedScanLength > 0 && !answerIsCheck) {
    if (!newFileName[0])
      platform::WriteNow(false, failedScan, failedScanLength);
    else if (!platform::ReplaceNow(newFileName, outputPath, failedScan, failedScanLength))
      platform::RemoveFile(newFileName);
  } else if (newFileName[0]) {
    platform::RemoveFile(newFileName);
  }
  platform::WriteNow(!answerIsCheck, text, length);
  platform::ExitNow(answerIsCheck ? 3 : 1);
}

// Copies `text` into a buffer of its own, where it fits.
template <std::size_t Size>
bool Keep(char (&into)[Size], const std::string& text) {
  if (text.size() >= Size) return false;
  std::memcpy(into, text.c_str(), text.size() + 1);
  return true;
}

}  // namespace

void StartDeadline(unsigned seconds, bool check, const DeadlineOutput& output) {
  deadlineSeconds = seconds;
  answerIsCheck = check;
  Keep(newFileName, output.newFile);
  Keep(outputPath, output.path);
  if (Keep(failedScan, output.failedScan)) failedScanLength = output.failedScan.size();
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
