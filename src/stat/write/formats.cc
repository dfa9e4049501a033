#include "stat/write/formats.h"

namespace {

// A flood of destinations cannot flood the monitoring: at most this many
// get series of their own unless --top says otherwise, and the rest add up
// under destination="_other".
constexpr long long kPrometheusSeries = 100;

}  // namespace

const std::vector<Format>& Formats() {
  static const std::vector<Format> formats = {
      {"text", false, -1, WriteText, nullptr, WriteTextListHead, WriteTextListLine},
      {"json", false, -1, WriteJson, WriteFailedJson, nullptr, WriteJsonListLine},
      {"csv", true, -1, WriteCsv, nullptr, WriteCsvListHead, WriteCsvListLine},
      {"prometheus", true, kPrometheusSeries, WritePrometheus, WriteFailedPrometheus, nullptr, nullptr},
  };
  return formats;
}

const Format* FindFormat(std::string_view name) {
  for (const Format& format : Formats())
    if (name == format.name) return &format;
  return nullptr;
}

const Format kCheckFormat{"check", false, -1, WriteCheck, WriteFailedCheck, nullptr, nullptr};
const Format kPathsFormat{"print0", true, -1, nullptr, nullptr, nullptr, WritePathListLine};
