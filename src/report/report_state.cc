#include "report/report_state.h"

#include <cstdio>

#include "platform/platform.h"

ReportState g_report;

void BuildReportPath() {
  g_report.temporaryFolder = platform::TemporaryFolder();
  g_report.reportPath = g_report.temporaryFolder + "TWQUEUEDIAG.HTM";
}

void FinishReport() {
  if (!g_report.file) return;  // never created, and said so then
  g_report.whole = platform::CommitReportFile(g_report.file);
  g_report.file = nullptr;
  g_report.stream = nullptr;
  if (!g_report.whole) {
    std::fflush(stdout);
    std::fprintf(stderr, "File Access Error: Could not write report file %s\n", g_report.reportPath.c_str());
  }
}

void OpenReportInViewer() {
  if (!g_report.whole) return;  // nothing worth showing
  if (!platform::OpenInViewer(g_report.reportPath.c_str()))
    platform::ShowWarning("File Access Error", "Could not open output file using web browser");
}
