/*
 * Turns the destination tally into HTML table rows and console lines. WriteDestinationRows walks
 * g_tally's list in order. Each named entry gets a visible row with a bar scaled to the largest
 * total, and a hidden row of its non-zero status counts; the row index links the two. The unnamed
 * entry is only printed as unprocessed items. FinishReport is called last, even when there is no
 * report stream.
 */
#include "report/destination_rows.h"

#include <cstdint>
#include <cstdio>

#include "report/console_text.h"
#include "report/display_name.h"
#include "report/report_state.h"
#include "report/status_messages.h"
#include "tally/destination_tally.h"

namespace {

constexpr std::uint32_t kMinimumBarScale = 100;
constexpr const char* kBarStyle = "background-color:blue;color:white";

// The bar of a destination in percent of the scale. Taken in 64 bits, so a
// queue of tens of millions of messages cannot wrap it.
unsigned long long BarWidth(std::uint32_t total, std::uint32_t scale) {
  // For example, a total of 250 against a scale of 1000 gives a width of 25.
  return static_cast<unsigned long long>(total) * 100u / scale;
}

void WriteRow(std::FILE* report, int rowIndex, const DestinationEntry& entry, std::uint32_t scale) {
  const std::string name = HtmlName(entry.name);
  std::fprintf(report,
               "<TR><TD><a href=\"#\" onClick=\"toggle('l%d');return false;\">+</a></TD>"
               "<TD WIDTH=10%%>%s</TD><TD>",
               rowIndex, name.c_str());
  std::fputs("<TABLE WIDTH=100% CELLPADDING=0 CELLSPACING=0><TR><TD>", report);
  std::fprintf(report,
               "<TABLE WIDTH=%llu%% CELLPADDING=0 CELLSPACING=0><TR style=\"%s\"><TD>"
               "<P ALIGN=RIGHT>%lu</P></TD></TR></TABLE>",
               BarWidth(entry.total, scale), kBarStyle, static_cast<unsigned long>(entry.total));
  std::fputs("</TD></TR></TABLE>", report);
  std::fputs("</TD></TR>\n", report);
  // This id matches the toggle link in the visible row, since both are built from rowIndex.
  std::fprintf(report, "<tr id=\"l%d\" style=\"DISPLAY: none\"><td colspan=3>", rowIndex);
  std::fputs("<table border=1 cellspacing=0>", report);
  std::fputs("<tr CLASS=\"THR\"><td CLASS=\"THR\">Messages</td><td CLASS=\"THR\">Error</td></tr>", report);
  char message[kStatusMessageSize];
  for (int category = 0; category < kStatusCategories; ++category) {
    const std::uint32_t count = entry.categoryCounts[category];
    if (count == 0) continue;
    // Category 0 is read straight from the catalogue; a failure text is first copied into
    // `message`.
    const char* text = category == 0 ? StatusMessageCatalogue[0] : GetStatusMessage(category, message);
    std::fprintf(report, "<tr><td>%lu</td><td>%s</td></tr>", static_cast<unsigned long>(count), text);
  }
  std::fputs("</table></td></tr>", report);
}

}  // namespace

void WriteDestinationRows() {
  // A floor of 100 keeps a small queue's bars at their count in percent: a largest total of 3
  // draws a 3% bar. The floor is also written back into the tally.
  if (g_tally.largestTotal <= kMinimumBarScale) g_tally.largestTotal = kMinimumBarScale;
  const std::uint32_t scale = g_tally.largestTotal;

  std::FILE* report = g_report.stream;
  int rowIndex = 0;
  for (const DestinationEntry* entry = g_tally.head; entry; entry = entry->next) {
    const unsigned long total = entry->total;
    // The unnamed entry takes no row index, so the toggle ids stay consecutive.
    if (entry->name.empty()) {
      PrintText(stdout, "Unprocessed items in queue: %lu\n", total);
      continue;
    }
    if (report) WriteRow(report, rowIndex, *entry, scale);
    PrintText(stdout, "Domain: %s\t\t\tCount: %lu\n", ConsoleName(entry->name).c_str(), total);
    ++rowIndex;
  }
  if (report) std::fputs("</TABLE>\n", report);
  FinishReport();
}
