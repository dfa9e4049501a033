// twqueuestat's formats, one row each: its name for --format, how its bytes
// go out, its writers. A new format is a file of writers and a row here;
// the option takes its choices from the rows.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "stat/write/writers.h"

struct Format {
  using Write = void (*)(const StatView& view, Out& out);
  using WriteFailed = void (*)(const FailedScan& failed, Out& out);
  using WriteListHead = void (*)(Out& out);
  using WriteListLine = void (*)(const SeenMessage& message, const std::string& folder, Out& out);

  // Every part named, so that a row without a writer does not compile.
  constexpr Format(const char* name, bool bytesAsWritten, long long defaultTop, Write write,
                   WriteFailed writeFailed, WriteListHead listHead, WriteListLine listLine)
      : name(name),
        bytesAsWritten(bytesAsWritten),
        defaultTop(defaultTop),
        write(write),
        writeFailed(writeFailed),
        listHead(listHead),
        listLine(listLine) {}

  const char* name;
  // Line ends as written (CR LF of CSV, LF of Prometheus on Windows too,
  // zero bytes): no text-mode translation.
  bool bytesAsWritten;
  long long defaultTop;  // destinations shown without --top; -1: every one
  Write write;
  WriteFailed writeFailed;  // null: a failed scan writes nothing, and says why on standard error
  WriteListHead listHead;   // null: a list has no header line
  WriteListLine listLine;   // null: no list in this format
};

// The formats --format names.
const std::vector<Format>& Formats();
const Format* FindFormat(std::string_view name);  // null: no such format

// A check (thresholds given) and the paths of --print0: formats that
// options other than --format choose.
extern const Format kCheckFormat;
extern const Format kPathsFormat;
