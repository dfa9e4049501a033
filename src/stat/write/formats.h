// twqueuestat's formats, one row each: its name and help for --format, how
// its bytes go out, how it answers a monitoring system, its writers. A new
// format is a file of writers and a row here; the options, the help, the
// usage errors, the deadline and the exit status take what they need from
// the rows.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "stat/write/writers.h"

// How a format answers: an ordinary output, or a monitoring system's,
// which reads standard output alone and wants an answer in time.
struct Answering {
  bool judges;           // the thresholds are its options, and it carries the view's verdict
  bool statusIsVerdict;  // the exit status is the verdict: 0 OK, 1 WARNING, 2 CRITICAL, 3 UNKNOWN
  bool failureInOutput;  // a failure is answered in the output alone, nothing on standard error
  int failureStatus;     // the exit status of a run that failed
  long long timeout;     // seconds it answers within unless -t says; 0: no limit
};

// Numbers and tables for people and scripts: a failure is said on standard
// error, exit status 1.
constexpr Answering kPlainOutput{false, false, false, 1, 0};
// A monitoring plugin's check: its verdict is the exit status, every
// failure of its own is UNKNOWN (3) on standard output, and it answers
// within the plugins' default 30 seconds.
constexpr Answering kPluginCheck{true, true, true, 3, 30};
// PRTG's EXE/Script Advanced sensor: the document says everything, the OK
// and the failure alike, and the run exits 0 whenever it wrote one.
constexpr Answering kPrtgSensor{true, false, true, 0, 30};

struct Format {
  using Write = void (*)(const StatView& view, Out& out);
  using WriteFailed = void (*)(const FailedScan& failed, Out& out);
  using WriteListHead = void (*)(Out& out);
  using WriteListLine = void (*)(const SeenMessage& message, const std::string& folder, Out& out);

  // Every part named, so that a row without a writer does not compile.
  constexpr Format(const char* name, const char* help, bool bytesAsWritten, long long defaultTop,
                   Answering answering, Write write, WriteFailed writeFailed, WriteListHead listHead,
                   WriteListLine listLine)
      : name(name),
        help(help),
        bytesAsWritten(bytesAsWritten),
        defaultTop(defaultTop),
        answering(answering),
        write(write),
        writeFailed(writeFailed),
        listHead(listHead),
        listLine(listLine) {}

  const char* name;
  const char* help;  // what it is, for --format's help
  // Line ends as written (CR LF of CSV, LF of Prometheus on Windows too,
  // zero bytes): no text-mode translation.
  bool bytesAsWritten;
  long long defaultTop;  // destinations shown without --top; -1: every one
  Answering answering;
  Write write;
  WriteFailed writeFailed;  // null: a failed scan writes nothing, and says why on standard error
  WriteListHead listHead;   // null: a list has no header line
  WriteListLine listLine;   // null: no list in this format
};

// The format's text for a failed scan, as a string (for standard output
// before the output is open, or for the deadline to keep); empty where the
// format has none.
std::string FailedTextOf(const Format& format, const FailedScan& failed);

// The formats --format names; the first is the default.
const std::vector<Format>& Formats();
const Format* FindFormat(std::string_view name);  // null: no such format

// The format a threshold chooses where --format is not given: the
// monitoring plugin's check.
const Format& CheckFormat();

// --help's words for --format, from the rows.
std::string FormatsHelp();

// The paths of --print0: a format that an option other than --format
// chooses.
extern const Format kPathsFormat;
