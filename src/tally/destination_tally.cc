#include "tally/destination_tally.h"

#include <cstring>

#include "common/ascii.h"

DestinationTally g_tally;

std::size_t NoCaseHash::operator()(std::string_view text) const {
  // Eight bytes at a time, each with bit 0x20 set: a letter hashes the same
  // in either case. Other bytes may then collide in pairs ('@' and '`'), which
  // only costs an extra comparison.
  constexpr std::uint64_t kFold = 0x2020202020202020u;
  constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15u;
  std::uint64_t hash = text.size() * kMultiplier;
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + i, 8);
    hash = (hash ^ (word | kFold)) * kMultiplier;
    hash ^= hash >> 29;
  }
  std::uint64_t tail = 0;
  std::memcpy(&tail, text.data() + i, text.size() - i);
  hash = (hash ^ (tail | kFold)) * kMultiplier;
  return static_cast<std::size_t>(hash ^ (hash >> 32));
}

bool NoCaseEqual::operator()(std::string_view a, std::string_view b) const {
  return ascii::EqualNoCase(a, b);
}

void EmptyDestinationList() {
  g_tally.head = nullptr;
  g_tally.index.clear();
}

void AddDestination(const std::string& domain, std::int32_t status) {
  const std::uint32_t category = static_cast<std::uint32_t>(status);
  const bool hasCategory = category < kStatusCategories;

  const auto found = g_tally.index.find(domain);
  if (found != g_tally.index.end()) {
    DestinationEntry* entry = found->second;
    ++entry->total;
    if (entry->total > g_tally.largestTotal) g_tally.largestTotal = entry->total;
    if (hasCategory) ++entry->categoryCounts[category];
    return;
  }

  DestinationEntry* entry = &g_tally.storage.emplace_back();
  entry->name = domain;
  entry->total = 1;
  if (hasCategory) entry->categoryCounts[category] = 1;
  entry->next = g_tally.head;
  g_tally.head = entry;
  g_tally.index.emplace(entry->name, entry);
}
