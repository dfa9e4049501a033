// Queued messages counted per destination domain and per status category.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>

// Status codes 0 to 10 each have a category; any other code counts in the
// total only.
constexpr int kStatusCategories = 11;

struct DestinationEntry {
  std::string name;  // as first seen, letter case included; may be empty
  std::uint32_t total = 0;
  std::uint32_t categoryCounts[kStatusCategories] = {};
  DestinationEntry* next = nullptr;
};

struct NoCaseHash {
  std::size_t operator()(std::string_view text) const;
};
struct NoCaseEqual {
  bool operator()(std::string_view a, std::string_view b) const;
};

struct DestinationTally {
  // Newest destination first: the list runs from the destination seen first
  // most recently to the one seen first earliest.
  DestinationEntry* head = nullptr;
  // Raised only when an existing entry grows past it.
  std::uint32_t largestTotal = 0;
  // Finds an entry by name without regard to ASCII letter case, so that a
  // queue with a destination per message costs no more than one with a few.
  std::unordered_map<std::string_view, DestinationEntry*, NoCaseHash, NoCaseEqual> index;
  // Where the entries live; it only grows, so they last until the process
  // ends, even those of a list that was emptied.
  std::deque<DestinationEntry> storage;
};

extern DestinationTally g_tally;

// Forgets every destination. Entries are never released: they live until
// the process ends.
void EmptyDestinationList();

// Counts one command file for its destination and status code.
void AddDestination(const std::string& domain, std::int32_t status);
