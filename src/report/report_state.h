// The HTML report: where it goes, its stream, and its life from the head
// written before the scan to the hand-over to the browser after it.
#pragma once

#include <cstdio>
#include <string>

struct ReportState {
  std::string temporaryFolder;  // ends in a separator; empty when unknown
  std::string reportPath;
  // The report is written into a new file beside reportPath, which takes
  // its place only once it is whole: a report cut short (a full disk, a
  // size limit) is never shown, and a second run at the same time never
  // writes into this one's.
  std::string newPath;
  std::FILE* stream = nullptr;  // open from the head to the end of the rows
  char buffer[64 * 1024];       // a report of many destinations runs to megabytes
  bool whole = false;           // the report was written whole, so it may be shown
};

extern ReportState g_report;

// Finds the temporary folder and builds the report path in it.
void BuildReportPath();

// Creates the report file, replacing the last run's, and writes everything
// before the first destination row. A file that cannot be created is said
// once on standard error; the run goes on without it.
void WriteReportHead();

// Puts the finished report in place of the last run's. A report that could
// not be written whole is said once on standard error and left out: the
// last run's stays as it was.
void FinishReport();

// Asks the shell to show the finished report; warns when it cannot.
void OpenReportInViewer();
