#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>

#include "report/status_messages.h"
#include "stat/stat_output.h"

namespace {

using json = nlohmann::ordered_json;

// Whether the bytes are UTF-8 as JSON must carry it (no overlong forms, no
// surrogates, nothing past U+10FFFF).
bool IsUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    int more = 0;
    unsigned long code = lead;
    if (lead < 0x80) {
      ++i;
      continue;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      more = 1, code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      more = 2, code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      more = 3, code = lead & 0x07;
    } else {
      return false;
    }
    if (i + static_cast<std::size_t>(more) >= text.size()) return false;
    for (int k = 1; k <= more; ++k) {
      const unsigned char next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = code << 6 | (next & 0x3F);
    }
    if ((more == 2 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))) ||
        (more == 3 && (code < 0x10000 || code > 0x10FFFF)))
      return false;
    i += more + 1;
  }
  return true;
}

std::string Hex(std::string_view bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  for (const char byte : bytes) {
    hex.push_back(digits[static_cast<unsigned char>(byte) >> 4]);
    hex.push_back(digits[static_cast<unsigned char>(byte) & 15]);
  }
  return hex;
}

// A row's fields; a destination's begin with its name as the command file
// has it: bytes that are not UTF-8 become U+FFFD there, and the exact bytes
// follow in hexadecimal.
json Row(const QueueStats& stats, const DestinationStats& row, bool named) {
  json out = json::object();
  if (named) {
    out["name"] = std::string(row.name);
    if (!IsUtf8(row.name)) out["name_hex"] = Hex(row.name);
  }
  out["count"] = row.count;
  json states = json::array();
  char buffer[kStatusMessageSize];
  for (int code = 0; code < kStatusCategories; ++code) {
    if (row.states[code] == 0) continue;
    states.push_back({{"code", code},
                      {"count", row.states[code]},
                      {"text", code == 0 ? StatusMessageCatalogue[0] : GetStatusMessage(code, buffer)}});
  }
  out["states"] = states;
  out["other_states"] = row.otherStates;
  out["oldest"] = row.dated ? json(IsoTime(row.oldest)) : json(nullptr);
  out["oldest_age_seconds"] = row.dated ? json(AgeSeconds(stats, row.oldest)) : json(nullptr);
  out["newest"] = row.dated ? json(IsoTime(row.newest)) : json(nullptr);
  out["newest_age_seconds"] = row.dated ? json(AgeSeconds(stats, row.newest)) : json(nullptr);
  out["buckets"] = row.buckets;
  return out;
}

}  // namespace

void WriteStatJson(const QueueStats& stats, const StatOptions& options) {
  // Written a destination at a time, one to a line, so that a queue of many
  // destinations is never held as a document.
  json head = json::object();
  head["queue"] = stats.queueDirectory;
  head["scanned_at"] = IsoTime(stats.scanTime);
  head["complete"] = !stats.memoryRanOut;
  head["bucket_minutes"] = kAgeBucketLimits;
  head["totals"] = Row(stats, stats.totals, false);
  head["unprocessed"] = Row(stats, stats.unprocessed, false);
  std::string text = head.dump(-1, ' ', false, json::error_handler_t::replace);
  text.pop_back();  // the closing brace, which follows the destinations
  std::fputs(text.c_str(), stdout);
  std::fputs(",\"destinations\":[", stdout);
  const char* separator = "\n";
  for (const DestinationStats* row : ShownDestinations(stats, options)) {
    std::fputs(separator, stdout);
    std::fputs(Row(stats, *row, true).dump(-1, ' ', false, json::error_handler_t::replace).c_str(), stdout);
    separator = ",\n";
  }
  std::fputs("\n]}\n", stdout);
}
