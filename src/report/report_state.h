// The HTML report: where it goes, its stream, and its life from the head
// written before the scan to the hand-over to the browser after it.
#pragma once

#include <cstdio>
#include <string>

struct ReportState {
  std::string temporaryFolder;  // ends in a separator; empty when unknown
  std::string reportPath;
  std::FILE* stream = nullptr;  // open from the head to the end of the rows
  bool created = false;         // the file was created, so it may be shown
};

extern ReportState g_report;

// Finds the temporary folder and builds the report path in it.
void BuildReportPath();

// Creates the report file, replacing the last run's, and writes everything
// before the first destination row. A file that cannot be created is said
// once on standard error; the run goes on without it.
void WriteReportHead();

// Asks the shell to show the finished report; warns when it cannot.
void OpenReportInViewer();
