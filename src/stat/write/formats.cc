/*
 * Keeps the output formats as a function-local static table, built once on the first call, and
 * answers lookups against it. FindFormat compares names row by row and returns the first match;
 * CheckFormat and FailedTextOf build on it. kPathsFormat stands outside the table, so no name
 * finds it.
 */
#include "stat/write/formats.h"

namespace {

// A flood of destinations cannot flood the monitoring: at most this many
// get series of their own unless --top says otherwise, and the rest add up
// under destination="_other".
constexpr long long kPrometheusSeries = 100;

}  // namespace

const std::vector<Format>& Formats() {
  static const std::vector<Format> formats = {
      {"text", "a table, the default", false, -1, kPlainOutput, WriteText, nullptr, WriteTextListHead,
       WriteTextListLine},
      {"json", "one document", false, -1, kPlainOutput, WriteJson, WriteFailedJson, nullptr,
       WriteJsonListLine},
      {"csv", "RFC 4180", true, -1, kPlainOutput, WriteCsv, nullptr, WriteCsvListHead, WriteCsvListLine},
      {"prometheus", "the text exposition format, for a textfile collector", true, kPrometheusSeries,
       kPlainOutput, WritePrometheus, WriteFailedPrometheus, nullptr, nullptr},
      {"check", "a monitoring plugin's status line and exit status, what a threshold alone chooses", false,
       -1, kPluginCheck, WriteCheck, WriteFailedCheck, nullptr, nullptr},
      {"prtg", "JSON for PRTG's EXE/Script Advanced sensor, the thresholds its limits", false, -1,
       kPrtgSensor, WritePrtg, WriteFailedPrtg, nullptr, nullptr},
  };
  return formats;
}

const Format* FindFormat(std::string_view name) {
  for (const Format& format : Formats())
    if (name == format.name) return &format;
  return nullptr;
}

// Rests on a row named "check" staying in the table, since FindFormat's null is dereferenced here.
const Format& CheckFormat() { return *FindFormat("check"); }

std::string FailedTextOf(const Format& format, const FailedScan& failed) {
  std::string text;
  if (!format.writeFailed) return text;
  // The writer appends into `text` through StringOut, so its failure text comes back as a string.
  Out out = StringOut(&text);
  format.writeFailed(failed, out);
  return text;
}

std::string FormatsHelp() {
  std::string help = "Output, one of";
  const char* separator = ": ";
  for (const Format& format : Formats()) {
    help += separator + std::string(format.name) + ", " + format.help;
    // Only the first row follows ": ", so the first two read "Output, one of: text, a table, the
    // default; json, one document".
    separator = "; ";
  }
  return help;
}

// Its bytes go out as written, for the zero byte after each path, and it has only a list-line
// writer.
const Format kPathsFormat{"print0", "", true, -1, kPlainOutput, nullptr, nullptr, nullptr, WritePathListLine};
