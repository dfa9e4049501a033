// Queued messages counted per destination domain and per status category.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

// Status codes 0 to 10 each have a category; any other code counts in the
// total only.
constexpr int kStatusCategories = 11;

struct DestinationEntry {
  std::string name;  // as first seen, letter case included; may be empty
  std::uint32_t total = 0;
  std::uint32_t categoryCounts[kStatusCategories] = {};
  DestinationEntry* next = nullptr;
};

// Finds entries by name without regard to ASCII letter case, so that a
// queue with a destination per message costs no more than one with a few:
// open addressing over a table of hashes, kept at most half full, so that a
// lookup mostly touches one slot and the entry it names.
struct DestinationIndex {
  struct Slot {
    std::uint64_t hash = 0;
    DestinationEntry* entry = nullptr;  // null: a free slot
  };
  std::vector<Slot> slots;
  std::size_t used = 0;
};

// A hash of the name in which a letter counts the same in either case.
std::uint64_t NoCaseHash(std::string_view name);

struct DestinationTally {
  // Newest destination first: the list runs from the destination seen first
  // most recently to the one seen first earliest.
  DestinationEntry* head = nullptr;
  // Raised only when an existing entry grows past it.
  std::uint32_t largestTotal = 0;
  DestinationIndex index;
  // Where the entries live; it only grows, so they last until the process
  // ends, even those of a list that was emptied.
  std::deque<DestinationEntry> storage;
};

extern DestinationTally g_tally;

// Forgets every destination. Entries are never released: they live until
// the process ends.
void EmptyDestinationList();

// Forgets every destination and releases the entries: for a caller that
// scans again and again and holds no entry or name of an earlier scan.
void ReleaseDestinations();

// Counts one command file for its destination and status code; the entry
// that counted it.
DestinationEntry* AddDestination(const std::string& domain, std::int32_t status);
