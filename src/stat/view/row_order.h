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
// first `top` of them (-1: all): the watch's rows, which have counts but no
// ages to keep the oldest by.
template <typename Row, typename KeysOf>
void OrderAndCut(std::vector<Row>* rows, SortKey key, long long top, const KeysOf& keysOf) {
  std::sort(rows->begin(), rows->end(),
            [&](const Row& a, const Row& b) { return ComesBefore(key, keysOf(a), keysOf(b)); });
  if (top >= 0 && rows->size() > static_cast<std::size_t>(top)) rows->resize(static_cast<std::size_t>(top));
}
