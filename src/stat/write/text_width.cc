/*
 * Measures and cuts text by terminal columns. ASCII text takes a fast path where each byte is one
 * column; other text goes through EachCluster, which walks grapheme clusters with utf8proc and
 * hands each cluster's columns to a callback that may stop the walk. DisplayColumns sums every
 * cluster, while FitColumns stops before the first cluster that would pass its limit.
 */
#include "stat/write/text_width.h"

#include <utf8proc.h>

namespace {

bool IsAscii(std::string_view text) {
  for (const char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

// Walks `text` a grapheme cluster at a time, handing `take` each one's
// columns until it says stop; returns the bytes of the clusters taken.
template <typename Take>
std::size_t EachCluster(std::string_view text, Take take) {
  const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
  const auto size = static_cast<utf8proc_ssize_t>(text.size());
  utf8proc_int32_t state = 0;
  utf8proc_int32_t previous = -1;
  std::size_t clusterStart = 0, clusterColumns = 0;
  utf8proc_ssize_t at = 0;
  while (at < size) {
    utf8proc_int32_t code = -1;
    utf8proc_ssize_t length = utf8proc_iterate(bytes + at, size - at, &code);
    // A byte that starts no character stands alone, shown as '?'.
    const bool valid = length > 0;
    if (!valid) length = 1;
    // A cluster starts at the first character, at or after an invalid byte, or where utf8proc's
    // stateful rule breaks.
    const bool breaks = previous < 0 || !valid || utf8proc_grapheme_break_stateful(previous, code, &state);
    // Requiring at > 0 keeps the empty start from being handed over as a cluster.
    if (breaks && at > 0) {
      if (!take(clusterColumns)) return clusterStart;
      clusterStart = static_cast<std::size_t>(at);
      clusterColumns = 0;
    }
    if (!valid) {
      state = 0;
      previous = -1;
      clusterColumns += 1;
    } else {
      const int width = utf8proc_charwidth(code);
      // Controls and combining marks report zero or negative widths and add nothing.
      clusterColumns += width > 0 ? static_cast<std::size_t>(width) : 0;
      previous = code;
    }
    at += length;
  }
  // The last cluster is handed over after the loop; empty text hands over none and yields 0 bytes.
  if (at > 0 && !take(clusterColumns)) return clusterStart;
  return text.size();
}

}  // namespace

std::size_t DisplayColumns(std::string_view text) {
  if (IsAscii(text)) return text.size();
  std::size_t columns = 0;
  EachCluster(text, [&columns](std::size_t width) {
    columns += width;
    return true;
  });
  return columns;
}

std::string_view FitColumns(std::string_view text, std::size_t columns) {
  if (IsAscii(text)) return text.substr(0, columns);
  std::size_t used = 0;
  const std::size_t bytes = EachCluster(text, [&](std::size_t width) {
    // Example: "日本" with columns 3 keeps the first cluster (2 columns), refuses the second (4),
    // and returns its 3 bytes.
    if (used + width > columns) return false;
    used += width;
    return true;
  });
  return text.substr(0, bytes);
}
