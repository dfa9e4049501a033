#include "tally/destination_tally.h"

#include <cstring>

#include "common/ascii.h"

DestinationTally g_tally;

std::uint64_t NoCaseHash(std::string_view name) {
  // Eight bytes at a time, each with bit 0x20 set: a letter hashes the same
  // in either case. Other bytes may then collide in pairs ('@' and '`'), which
  // only costs an extra comparison.
  constexpr std::uint64_t kFold = 0x2020202020202020u;
  constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15u;
  std::uint64_t hash = name.size() * kMultiplier;
  std::size_t i = 0;
  for (; i + 8 <= name.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, name.data() + i, 8);
    hash = (hash ^ (word | kFold)) * kMultiplier;
    hash ^= hash >> 29;
  }
  std::uint64_t tail = 0;
  std::memcpy(&tail, name.data() + i, name.size() - i);
  hash = (hash ^ (tail | kFold)) * kMultiplier;
  return hash ^ (hash >> 32);
}

namespace {

bool SameName(const std::string& entryName, std::string_view name) {
  // Most lookups meet the spelling that was stored: bytes first, case second.
  return entryName == name || ascii::EqualNoCase(entryName, name);
}

DestinationEntry* FindEntry(std::string_view name, std::uint64_t hash) {
  DestinationIndex& index = g_tally.index;
  if (index.slots.empty()) return nullptr;
  const std::size_t mask = index.slots.size() - 1;
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    const DestinationIndex::Slot& slot = index.slots[i];
    if (!slot.entry) return nullptr;
    if (slot.hash == hash && SameName(slot.entry->name, name)) return slot.entry;
  }
}

void PlaceSlot(std::vector<DestinationIndex::Slot>& slots, std::uint64_t hash, DestinationEntry* entry) {
  const std::size_t mask = slots.size() - 1;
  std::size_t i = hash & mask;
  while (slots[i].entry) i = (i + 1) & mask;
  slots[i] = {hash, entry};
}

// Makes room for one more entry; may run out of memory, changing nothing.
void ReserveSlot() {
  DestinationIndex& index = g_tally.index;
  if ((index.used + 1) * 2 <= index.slots.size()) return;
  std::vector<DestinationIndex::Slot> grown(index.slots.empty() ? 64 : index.slots.size() * 2);
  for (const DestinationIndex::Slot& slot : index.slots)
    if (slot.entry) PlaceSlot(grown, slot.hash, slot.entry);
  index.slots.swap(grown);
}

}  // namespace

void EmptyDestinationList() {
  g_tally.head = nullptr;
  g_tally.index = DestinationIndex();
}

void ReleaseDestinations() {
  EmptyDestinationList();
  g_tally.largestTotal = 0;
  std::deque<DestinationEntry>().swap(g_tally.storage);
}

DestinationEntry* AddDestination(const std::string& domain, std::int32_t status) {
  const std::uint32_t category = static_cast<std::uint32_t>(status);
  const bool hasCategory = category < kStatusCategories;

  const std::uint64_t hash = NoCaseHash(domain);
  if (DestinationEntry* entry = FindEntry(domain, hash)) {
    ++entry->total;
    if (entry->total > g_tally.largestTotal) g_tally.largestTotal = entry->total;
    if (hasCategory) ++entry->categoryCounts[category];
    return entry;
  }

  // Whatever may run out of memory comes first, so that a file is either
  // counted whole or not at all.
  ReserveSlot();
  std::string name = domain;
  DestinationEntry* entry = &g_tally.storage.emplace_back();
  entry->name = std::move(name);
  entry->total = 1;
  if (hasCategory) entry->categoryCounts[category] = 1;
  entry->next = g_tally.head;
  g_tally.head = entry;
  PlaceSlot(g_tally.index.slots, hash, entry);
  ++g_tally.index.used;
  return entry;
}
