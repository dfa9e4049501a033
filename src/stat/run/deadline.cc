#include "stat/run/deadline.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <vector>

#include "platform/platform.h"
#include "stat/run/event_log.h"

namespace {

// Where the run is. The backstop and an interruption take the run over by
// exchanging it for kEnded; the run takes it for kFinishing before it puts
// the output in place, so that two never write the same file.
enum Step : int { kOpening, kScanning, kWriting, kFinishing, kEnded };
std::atomic<int> step{kOpening};
static_assert(std::atomic<int>::is_always_lock_free, "read in a signal handler");

// Read by the backstop, which may interrupt anything: plain numbers only.
std::atomic<long> filesRead{0};
std::atomic<long> filesListed{-1};
static_assert(std::atomic<long>::is_always_lock_free, "read in a signal handler");

// The output, once open: set before `outputKnown`, read only after it.
std::FILE* outputStream = nullptr;
std::string newFileName, outputPath;
std::atomic<bool> outputKnown{false};

// A text made around the reason the backstop gives: what comes before and
// after it.
struct AroundReason {
  bool given = false;       // false: there is no such text
  std::string head, tail;   // before and after the reason
  bool withReason = false;  // false: `head` is the whole text
};

// The answer, made before the deadline is armed; the backstop only copies
// bytes into memory sized for them here.
struct Answer {
  unsigned seconds = 0;
  bool inOutputOnly = false;
  int failureStatus = 1;
  std::string outputName;   // as said in the answer
  AroundReason failedText;  // the output's
  AroundReason eventText;   // the system log's, as --event-log asks
  RunOutcome eventOutcome = RunOutcome::Failure;
  std::vector<char> reason, text;  // room for the answer being made
};
Answer answer;
bool armed = false;
std::chrono::steady_clock::time_point deadline;
volatile std::sig_atomic_t backstopEntered = 0;

// A writer into a buffer of fixed room, as the backstop may: no
// allocation; what does not fit is left out.
struct Writer {
  char* at;
  char* end;
  void Put(const char* part, std::size_t length) {
    const std::size_t room = static_cast<std::size_t>(end - at);
    if (length > room) length = room;
    std::memcpy(at, part, length);
    at += length;
  }
  void Put(const char* part) { Put(part, std::strlen(part)); }
  void Put(const std::string& part) { Put(part.data(), part.size()); }
  void Number(long long value) {
    char digits[24];
    int count = 0;
    if (value < 0) value = 0;
    do {
      digits[count++] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value > 0);
    while (count > 0) Put(&digits[--count], 1);
  }
};

// Why the run ended, for the step it was at.
std::size_t Reason(int at, char* into, std::size_t room) {
  Writer writer{into, into + room};
  writer.Put("timed out after ");
  writer.Number(answer.seconds);
  writer.Put(" s");
  const long long listed = filesListed.load();
  if (at == kOpening) {
    writer.Put(" waiting to open the output ");
    writer.Put(answer.outputName);
  } else if (at == kScanning) {
    writer.Put(" (");
    writer.Number(filesRead.load());
    if (listed >= 0) {
      writer.Put(" of ");
      writer.Number(listed);
    }
    writer.Put(" command files read)");
  } else {
    writer.Put(" writing the output ");
    writer.Put(answer.outputName);
    writer.Put(" (the scan was whole: ");
    writer.Number(filesRead.load());
    writer.Put(" command files read)");
  }
  return static_cast<std::size_t>(writer.at - into);
}

// A text with the reason in its place, in answer.text.
std::size_t Around(const AroundReason& around, const char* reason, std::size_t length) {
  Writer writer{answer.text.data(), answer.text.data() + answer.text.size() - 1};
  writer.Put(around.head);
  if (around.withReason) {
    writer.Put(reason, length);
    writer.Put(around.tail);
  }
  *writer.at = '\0';
  return static_cast<std::size_t>(writer.at - answer.text.data());
}

void Backstop() {
  const int status = answer.failureStatus;
  // A write of the backstop's own that blocks (a pipe nobody reads) ends
  // the run a second later all the same.
  if (backstopEntered) platform::ExitNow(status);
  backstopEntered = 1;
  platform::ArmDeadline(1, Backstop);
  const int was = step.exchange(kEnded);
  if (was == kEnded) platform::ExitNow(status);  // interrupted meanwhile: that ends it
  char* reason = answer.reason.data();
  const std::size_t reasonLength = Reason(was, reason, answer.reason.size() - 1);
  const bool open = outputKnown.load();
  const bool hasFailedText = answer.failedText.given;
  const std::size_t length = Around(answer.failedText, reason, reasonLength);
  // The output says the run failed, where it can: a new file takes the
  // failed scan's text in place of the last file; a stream takes it only
  // while nothing of the output went out yet.
  if (open && !newFileName.empty() && was != kFinishing) {
    if (!hasFailedText ||
        !platform::ReplaceNow(newFileName.c_str(), outputPath.c_str(), answer.text.data(), length))
      platform::RemoveFile(newFileName.c_str());
  } else if (open && was == kScanning && hasFailedText) {
    platform::WriteNow(outputStream, answer.text.data(), length);
  } else if (was == kOpening && answer.inOutputOnly && hasFailedText) {
    platform::WriteNow(stdout, answer.text.data(), length);
  }
  if (!answer.inOutputOnly) {
    Writer line{answer.text.data(), answer.text.data() + answer.text.size()};
    line.Put("twqueuestat: ");
    line.Put(reason, reasonLength);
    line.Put("\n");
    platform::WriteNow(stderr, answer.text.data(), static_cast<std::size_t>(line.at - answer.text.data()));
  }
  // The event last: a logger that hangs is ended by the second deadline.
  if (answer.eventText.given) {
    Around(answer.eventText, reason, reasonLength);
    platform::WriteSystemLog(kEventSource, EventIdOf(answer.eventOutcome), SeverityOf(answer.eventOutcome),
                             answer.text.data());
  }
  platform::ExitNow(status);
}

// Ctrl-C, SIGTERM, SIGHUP: the new file goes; an older one stays whole.
void Interrupted() {
  if (step.exchange(kEnded) == kEnded) return;
  if (outputKnown.load() && !newFileName.empty()) platform::RemoveFile(newFileName.c_str());
}

// A text split around its reason: made for two reasons, it differs
// exactly where the reason stands. A text that holds it more than once is
// made whole, with the reason that it timed out.
AroundReason Split(const std::function<std::string(const std::string&)>& make) {
  AroundReason around;
  around.given = static_cast<bool>(make);
  if (!around.given) return around;
  const std::string x = make("X"), y = make("Y");
  std::size_t prefix = 0;
  while (prefix < x.size() && prefix < y.size() && x[prefix] == y[prefix]) ++prefix;
  std::size_t suffix = 0;
  while (suffix + prefix < x.size() && suffix + prefix < y.size() &&
         x[x.size() - 1 - suffix] == y[y.size() - 1 - suffix])
    ++suffix;
  if (x == y) {
    around.head = x;
  } else if (x.size() == prefix + 1 + suffix && y.size() == x.size()) {
    around.head = x.substr(0, prefix);
    around.tail = x.substr(prefix + 1);
    around.withReason = true;
  } else {
    char reason[64];
    Writer writer{reason, reason + sizeof reason};
    writer.Put("timed out after ");
    writer.Number(answer.seconds);
    writer.Put(" s");
    around.head = make(std::string(reason, static_cast<std::size_t>(writer.at - reason)));
  }
  return around;
}

}  // namespace

void GuardRun() { platform::EndOnInterrupt(Interrupted); }

void StartDeadline(unsigned seconds, const DeadlineAnswer& given) {
  answer.seconds = seconds;
  answer.inOutputOnly = given.inOutputOnly;
  answer.failureStatus = given.failureStatus;
  answer.eventOutcome = given.eventOutcome;
  answer.outputName = given.outputName;
  answer.failedText = Split(given.failedText);
  answer.eventText = Split(given.eventText);
  // The reason's longest form is a few numbers and words besides the name.
  answer.reason.assign(answer.outputName.size() + 200, '\0');
  std::size_t longest = 0;
  for (const AroundReason* around : {&answer.failedText, &answer.eventText})
    longest = std::max(longest, around->head.size() + around->tail.size());
  answer.text.assign(longest + answer.reason.size() + 16, '\0');
  deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  armed = true;
  platform::ArmDeadline(seconds + 1, Backstop);
}

void OutputOpened(std::FILE* stream, const std::string& newFile, const std::string& path) {
  outputStream = stream;
  newFileName = newFile;
  outputPath = path;
  outputKnown.store(true);
  int expected = kOpening;
  step.compare_exchange_strong(expected, kScanning);
}

void WritingOutput() {
  int expected = kScanning;
  step.compare_exchange_strong(expected, kWriting);
}

bool MayPutOutputInPlace() {
  int expected = kWriting;
  if (step.compare_exchange_strong(expected, kFinishing)) return true;
  expected = kScanning;  // a run that failed before it wrote anything
  return step.compare_exchange_strong(expected, kFinishing);
}

bool RunTakenOver() { return step.load() == kEnded; }

bool DeadlinePassed(std::int64_t read, std::int64_t listed) {
  filesRead.store(static_cast<long>(read));
  filesListed.store(static_cast<long>(listed));
  return armed && std::chrono::steady_clock::now() >= deadline;
}

std::string TimedOut() {
  char text[160];
  return std::string(text, Reason(kScanning, text, sizeof text));
}
