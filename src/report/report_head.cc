// The fixed head of the report: style sheet, fold-out script, heading and
// the start of the destination table.
#include <cstdio>

#include "platform/platform.h"
#include "report/console_text.h"
#include "report/report_state.h"

namespace {

// Written in this order. The last row opens the three-column table whose cells WriteRow fills, and
// toggle is the script that its '+' links call.
const char* const kHeadRows[] = {
    "<HTML>\n",
    "<HEAD>\n",
    "<STYLE>\n",
    "<TITLE>Tarnwick Diagnostic Utility</TITLE>\n",
    ".TestHeaderRow {background-color:DarkBlue;color:white}\n",
    ".THR {background-color:LightBlue;color:black}\n",
    ".TestHeader {background-color:DarkBlue;color:white}\n",
    ".CellPass {background-color:green;color:white}\n",
    ".CellFail {background-color:red;color:black}\n",
    ".CellWarn {background-color:orange;color:black}\n",
    "</STYLE>\n",
    "<link rel=\"stylesheet\" type=\"text/css\" href=\"http://www.tarnwick.example/css/tarnwick.css\">",
    "</HEAD>\n",
    "<BODY>\n",
    "<script>\n",
    "  function toggle(node) {\n",
    "    var target = document.getElementById(node);\n",
    "    if (target.style.display == \"none\") {\n",
    "      target.style.display = \"\"; \n",
    "    } else {\n",
    "      target.style.display = \"none\";\n",
    "   }\n",
    "  }\n",
    "</script>\n",
    "<H2>Queue Destination Information</H2>\n",
    "The following table lists the amount of messages in the output queues by the destination "
    "domain name.<BR>\n",
    "<TABLE BORDER=1 CELLPADDING=2 CELLSPACING=0 WIDTH=\"100%\">\n",
    "<TR CLASS=\"TestHeaderRow\"><TD width=1% CLASS=\"TestHeader\"><NOBR>&nbsp;</NOBR></TD>"
    "<TD WIDTH=10% CLASS=\"TestHeader\"><NOBR>Destination Domain</NOBR></TD>"
    "<TD CLASS=\"TestHeader\">Queued Items</TD></TR>",
};

}  // namespace

void WriteReportHead() {
  // Cleared first, so OpenReportInViewer shows nothing unless FinishReport later finds this report
  // whole.
  g_report.whole = false;
  // Writes a new file beside reportPath and stores its name in newPath, so FinishReport can rename
  // it over the last run's report.
  g_report.stream = platform::CreateFileBeside(g_report.reportPath.c_str(), &g_report.newPath);
  if (!g_report.stream) {
    // Standard output is flushed first, so the error appears after the console lines already
    // printed.
    std::fflush(stdout);
    PrintText(stderr, "File Access Error: Could not create report file %s\n", g_report.reportPath.c_str());
    return;
  }
  // setvbuf must come before any write on the stream. The 64 KB buffer lives in g_report, so it
  // lasts as long as the stream does.
  std::setvbuf(g_report.stream, g_report.buffer, _IOFBF, sizeof g_report.buffer);
  for (const char* row : kHeadRows) std::fputs(row, g_report.stream);
}
