#include "tally/destination_tally.h"

#include "common/ascii.h"

DestinationTally g_tally;

std::size_t NoCaseHash::operator()(std::string_view text) const {
  // FNV-1a over the upper-case bytes.
  std::uint64_t hash = 0xcbf29ce484222325u;
  for (const char c : text) {
    hash ^= ascii::ToUpper(static_cast<unsigned char>(c));
    hash *= 0x100000001b3u;
  }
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
