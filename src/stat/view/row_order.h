// The one order of destinations, for every format and the watch: most
// messages first, the oldest message first, or by name; ties by name,
// without regard to letter case first and then by bytes, so that the order
// never depends on the scan.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

enum class SortKey { Count, Oldest, Name };

// A row as the order sees it.
struct OrderKeys {
  std::uint64_t count = 0;
  bool dated = false;  // undated rows come last by age
  std::int64_t oldest = 0;
  std::string_view name;
};

bool ComesBefore(SortKey key, const OrderKeys& a, const OrderKeys& b);

// Orders `rows` by `key` through `keysOf` (a row's OrderKeys) and keeps the
// first `top` of them (-1: all); returns how many it left out, which
// `leftOut` (when given) hears one by one before they go.
template <typename Row, typename KeysOf, typename LeftOut>
std::size_t OrderAndCut(std::vector<Row>* rows, SortKey key, long long top, const KeysOf& keysOf,
                        const LeftOut& leftOut) {
  std::sort(rows->begin(), rows->end(),
            [&](const Row& a, const Row& b) { return ComesBefore(key, keysOf(a), keysOf(b)); });
  if (top < 0 || rows->size() <= static_cast<std::size_t>(top)) return 0;
  const std::size_t kept = static_cast<std::size_t>(top);
  for (std::size_t i = kept; i < rows->size(); ++i) leftOut((*rows)[i]);
  const std::size_t dropped = rows->size() - kept;
  rows->resize(kept);
  return dropped;
}
