#include "report/report_state.h"

#include <cstdio>

#include "platform/platform.h"
#include "report/console_text.h"

ReportState g_report;

void BuildReportPath() {
  g_report.temporaryFolder = platform::TemporaryFolder();
  g_report.reportPath = g_report.temporaryFolder + "TWQUEUEDIAG.HTM";
}

void FinishReport() {
  if (!g_report.stream) return;  // never created, and said so then
  // The error flag keeps any write that failed; fflush and fclose give the
  // last buffer's fate.
  bool whole = std::ferror(g_report.stream) == 0;
  whole = std::fflush(g_report.stream) == 0 && whole;
  whole = std::fclose(g_report.stream) == 0 && whole;
  g_report.stream = nullptr;
  whole = whole && platform::RenameOver(g_report.newPath.c_str(), g_report.reportPath.c_str());
  if (!whole) platform::RemoveFile(g_report.newPath.c_str());
  g_report.whole = whole;
  if (!whole) {
    std::fflush(stdout);
    PrintText(stderr, "File Access Error: Could not write report file %s\n", g_report.reportPath.c_str());
  }
}

void OpenReportInViewer() {
  if (!g_report.whole) return;  // nothing worth showing
  if (!platform::OpenInViewer(g_report.reportPath.c_str()))
    platform::ShowWarning("File Access Error", "Could not open output file using web browser");
}
