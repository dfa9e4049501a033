/*
 * Checks the report's destination rows and the status texts: one test sets huge totals by hand,
 * writes the report and looks for each bar's width, and the other checks every catalogue text
 * against the caller's buffer.
 */
#include "report/destination_rows.h"

#include <gtest/gtest.h>

#include "report/report_state.h"
#include "report/status_messages.h"
#include "support/tally_fixture.h"
#include "support/temp_prefix.h"
#include "tally/destination_tally.h"

namespace {

using testing_support::ReadFile;
using testing_support::TallyTest;
using testing_support::TempPrefix;

using DestinationRowsTest = TallyTest;

TEST_F(DestinationRowsTest, BarWidthDoesNotWrapForHugeQueues) {
  TempPrefix prefix;
  // Each name is "h" followed by its total, so the loop below can read the total back from the
  // name.
  for (const std::uint32_t total : {25000000u, 50000000u, 4000000000u})
    AddDestination("h" + std::to_string(total), 0);
  // Counting billions of files one by one would take a while; set the sums.
  for (DestinationEntry* entry = g_tally.head; entry; entry = entry->next)
    entry->total = entry->categoryCounts[0] = std::stoul(entry->name.substr(1));
  // Set by hand: AddDestination raises largestTotal only when an existing entry grows, and each of
  // these was added once, so it is still 0.
  g_tally.largestTotal = 4000000000u;
  g_report.reportPath = (prefix.Temp() / "rows.htm").string();
  WriteReportHead();
  ASSERT_NE(g_report.stream, nullptr);
  WriteDestinationRows();
  EXPECT_TRUE(g_report.whole);
  const std::string rows = ReadFile(g_report.reportPath);
  // Widths are percentages of the largest total, cut to whole numbers: 50,000,000 × 100 /
  // 4,000,000,000 = 1.25 shows as 1, and 25,000,000 gives 0.625, shown as 0.
  for (const char* bar : {"<TABLE WIDTH=100% CELLPADDING=0 CELLSPACING=0><TR style=\"background-color:blue;"
                          "color:white\"><TD><P ALIGN=RIGHT>4000000000</P>",
                          "<TABLE WIDTH=1% CELLPADDING=0 CELLSPACING=0><TR style=\"background-color:blue;"
                          "color:white\"><TD><P ALIGN=RIGHT>50000000</P>",
                          "<TABLE WIDTH=0% CELLPADDING=0 CELLSPACING=0><TR style=\"background-color:blue;"
                          "color:white\"><TD><P ALIGN=RIGHT>25000000</P>"})
    EXPECT_NE(rows.find(bar), std::string::npos) << bar;
}

TEST(StatusMessagesTest, EveryTextFitsTheCallersBuffer) {
  char buffer[kStatusMessageSize];
  for (int category = 1; category < kStatusCategories; ++category) {
    // Strictly less, so the terminating zero fits in the buffer too.
    EXPECT_LT(std::string(StatusMessageCatalogue[category]).size(), kStatusMessageSize);
    EXPECT_STREQ(GetStatusMessage(category, buffer), StatusMessageCatalogue[category]);
  }
}

}  // namespace
