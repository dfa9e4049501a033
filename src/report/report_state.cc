#include "report/report_state.h"

#include "platform/platform.h"

ReportState g_report;

void BuildReportPath() {
  g_report.temporaryFolder = platform::TemporaryFolder();
  g_report.reportPath = g_report.temporaryFolder + "TWQUEUEDIAG.HTM";
}

void OpenReportInViewer() {
  if (!g_report.created) return;  // nothing worth showing
  if (!platform::OpenInViewer(g_report.reportPath.c_str()))
    platform::ShowWarning("File Access Error", "Could not open output file using web browser");
}
