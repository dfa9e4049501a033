// The one order of destinations, for every format and the watch: most
// messages first, the oldest message first, or by name; ties by name,
// without regard to letter case first and then by bytes, so that the order
// never depends on the scan.
#pragma once

#include <cstdint>
#include <string_view>

enum class SortKey { Count, Oldest, Name };

// A row as the order sees it.
struct OrderKeys {
  std::uint64_t count = 0;
  bool dated = false;  // undated rows come last by age
  std::int64_t oldest = 0;
  std::string_view name;
};

bool ComesBefore(SortKey key, const OrderKeys& a, const OrderKeys& b);
