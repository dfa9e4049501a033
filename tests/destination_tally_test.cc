/*
 * Feeds command files to AddDestination and checks the list, each entry's total and category
 * counts, and largestTotal. The table-driven cases cover the rules one at a time: letter case,
 * ordering, categories, codes out of range, and empty or non-ASCII names. A second test adds
 * enough names to make the index grow many times.
 */
#include "tally/destination_tally.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/tally_fixture.h"

namespace {

using testing_support::TallyTest;

struct Seen {
  std::string domain;
  std::int32_t status;
};

struct Expected {
  std::string name;
  std::uint32_t total;
  std::vector<std::pair<int, std::uint32_t>> categories;  // the non-zero ones
};

struct TallyCase {
  const char* what;
  std::vector<Seen> files;
  std::vector<Expected> list;  // head first
  std::uint32_t largestTotal;
};

// gtest prints a failing parameter through this, so the case's description is shown instead of its
// bytes.
void PrintTo(const TallyCase& c, std::ostream* os) { *os << c.what; }

class AddDestinationTest : public TallyTest, public ::testing::WithParamInterface<TallyCase> {};

TEST_P(AddDestinationTest, GroupsCountsAndOrders) {
  const TallyCase& c = GetParam();
  for (const Seen& file : c.files) AddDestination(file.domain, file.status);

  const std::vector<const DestinationEntry*> entries = Entries();
  ASSERT_EQ(entries.size(), c.list.size()) << c.what;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(entries[i]->name, c.list[i].name) << c.what;
    EXPECT_EQ(entries[i]->total, c.list[i].total) << c.what << " " << c.list[i].name;
    // Expands the listed non-zero categories into a full array, so that every category that should
    // be zero is checked as well.
    std::uint32_t counts[kStatusCategories] = {};
    for (const auto& [category, count] : c.list[i].categories) counts[category] = count;
    for (int k = 0; k < kStatusCategories; ++k)
      EXPECT_EQ(entries[i]->categoryCounts[k], counts[k]) << c.what << " category " << k;
  }
  EXPECT_EQ(g_tally.largestTotal, c.largestTotal) << c.what;
}

// Worked cases: three spellings of one name give one entry, named as first seen, with total 3. A
// code of -1 becomes 4294967295 as unsigned and counts in the total only. 0xe9 and 0xc9, like '['
// and '{', differ only in bit 0x20, so they hash alike but stay apart.
INSTANTIATE_TEST_SUITE_P(
    Cases, AddDestinationTest,
    ::testing::Values(TallyCase{"first spelling kept",
                                {{"Example.ORG", 0}, {"example.org", 0}, {"EXAMPLE.org", 1}},
                                {{"Example.ORG", 3, {{0, 2}, {1, 1}}}},
                                3},
                      TallyCase{"newest destination first",
                                {{"a", 0}, {"b", 0}, {"a", 0}, {"c", 0}},
                                {{"c", 1, {{0, 1}}}, {"b", 1, {{0, 1}}}, {"a", 2, {{0, 2}}}},
                                2},
                      TallyCase{"categories",
                                {{"d", 0}, {"d", 0}, {"d", 7}, {"d", 0}, {"d", 10}},
                                {{"d", 5, {{0, 3}, {7, 1}, {10, 1}}}},
                                5},
                      TallyCase{"out-of-range codes count in the total only",
                                {{"e", 11}, {"e", -1}, {"e", 2147483647}, {"e", -2147483647 - 1}},
                                {{"e", 4, {}}},
                                4},
                      TallyCase{"seen once never raises the largest total",
                                {{"x", 0}, {"y", 0}, {"z", 0}},
                                {{"z", 1, {{0, 1}}}, {"y", 1, {{0, 1}}}, {"x", 1, {{0, 1}}}},
                                0},
                      TallyCase{"the empty destination is one like any other",
                                {{"", 0}, {"f", 3}, {"", 3}},
                                {{"f", 1, {{3, 1}}}, {"", 2, {{0, 1}, {3, 1}}}},
                                2},
                      TallyCase{"only ASCII letters fold",
                                {{"\xe9.example", 0}, {"\xc9.example", 0}, {"[a]", 0}, {"{A}", 0}},
                                {{"{A}", 1, {{0, 1}}},
                                 {"[a]", 1, {{0, 1}}},
                                 {"\xc9.example", 1, {{0, 1}}},
                                 {"\xe9.example", 1, {{0, 1}}}},
                                0}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// Round 0 adds 20000 lower-case names with status 0, and round 1 adds the same names in upper case
// with status 1. Every lookup in round 1 must find the round-0 entry. Since the table is kept at
// most half full, it doubles from 64 to 65536 slots along the way.
TEST_F(TallyTest, ManyDestinationsStayDistinctAndFindable) {
  const int kDestinations = 20000;
  for (int round = 0; round < 2; ++round)
    for (int i = 0; i < kDestinations; ++i)
      AddDestination((round ? "HOST" : "host") + std::to_string(i) + ".example", round);
  int entries = 0;
  for (const DestinationEntry* e = g_tally.head; e; e = e->next, ++entries) {
    EXPECT_EQ(e->total, 2u);
    EXPECT_EQ(e->categoryCounts[0], 1u);
    EXPECT_EQ(e->categoryCounts[1], 1u);
  }
  EXPECT_EQ(entries, kDestinations);
  // Round 1 adds no entries, so the head is still the last name added in round 0, spelled as it
  // was first seen.
  EXPECT_EQ(g_tally.head->name, "host19999.example");
  EXPECT_EQ(g_tally.largestTotal, 2u);
}

}  // namespace
