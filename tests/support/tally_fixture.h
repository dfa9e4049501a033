// Tests that count into the process-wide tally start from an empty one.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "tally/destination_tally.h"

namespace testing_support {

class TallyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EmptyDestinationList();
    g_tally.largestTotal = 0;
  }
  void TearDown() override { EmptyDestinationList(); }

  // The entries from the head, as the report walks them.
  static std::vector<const DestinationEntry*> Entries() {
    std::vector<const DestinationEntry*> entries;
    for (const DestinationEntry* e = g_tally.head; e; e = e->next) entries.push_back(e);
    return entries;
  }
};

}  // namespace testing_support
