// A destination name in, a report row out: nothing of the name may become
// markup or a control byte in the HTML.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "fuzz_scratch.h"
#include "report/destination_rows.h"
#include "report/report_state.h"
#include "tally/destination_tally.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The console lines would drown the fuzzer's own output.
  if (!std::freopen("/dev/null", "w", stdout)) return 1;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The name as the reader hands it over: it ends at a zero byte.
  const std::string name(reinterpret_cast<const char*>(data),
                         strnlen(reinterpret_cast<const char*>(data), size));
  if (name.empty()) return 0;
  EmptyDestinationList();
  g_tally.largestTotal = 0;
  AddDestination(name, static_cast<int32_t>(data[0] % 13) - 1);
  const auto path = ScratchFolder() / "rows.htm";
  g_report.reportPath = path.string();
  WriteReportHead();
  if (!g_report.stream) return 0;
  WriteDestinationRows();
  if (!g_report.whole) return 0;
  // The tool keeps its entries to the end; a fuzzer running millions of
  // inputs in one process may not.
  EmptyDestinationList();
  g_tally.storage.clear();

  std::FILE* in = std::fopen(path.c_str(), "rb");
  std::string html;
  char chunk[4096];
  for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, in)) > 0;) html.append(chunk, got);
  std::fclose(in);

  const std::string before = "<TD WIDTH=10%>";
  const std::string after = "</TD><TD><TABLE WIDTH=100%";
  const size_t start = html.find(before);
  if (start == std::string::npos) __builtin_trap();
  const size_t end = html.find(after, start);
  if (end == std::string::npos) __builtin_trap();
  for (size_t i = start + before.size(); i < end; ++i) {
    const unsigned char c = static_cast<unsigned char>(html[i]);
    if (c == '<' || c == '>' || c == '"' || c == '\'' || c < 0x20 || c == 0x7f) __builtin_trap();
    if (c == '&' && html.compare(i, 5, "&amp;") != 0 && html.compare(i, 4, "&lt;") != 0 &&
        html.compare(i, 4, "&gt;") != 0 && html.compare(i, 6, "&quot;") != 0 &&
        html.compare(i, 5, "&#39;") != 0)
      __builtin_trap();
  }
  return 0;
}
