// Runs the built tool as an administrator would, against a temporary prefix,
// and collects everything it leaves behind.
#pragma once

#include <string>
#include <vector>

#include "support/temp_prefix.h"

namespace testing_support {

struct ToolRun {
  std::string out;
  std::string err;
  int exitStatus = -1;
  bool reportWritten = false;
  std::string report;        // the report's bytes, line ends as on Linux
  std::string browserCalls;  // one line per argument the browser got
  // The mask of signals the browser was started with ignored (hexadecimal,
  // as /proc shows it), and a line feed.
  std::string browserIgnoredSignals;
};

struct ToolOptions {
  // What the stand-in browser answers; -1: no browser on PATH at all.
  int browserExit = 0;
  // Temporary folder for the run; empty: the prefix's own tmp folder.
  std::string tempFolder;
  // Further environment for the tool, "NAME=value ..." (shell words).
  std::string environment;
  // Shell commands run first in the tool's shell, such as "ulimit -v 1000;".
  std::string setup;
  // A command that runs the tool, such as "/usr/bin/time -f %M -o peak".
  std::string wrapper;
  // Where standard output goes, as bash words: ">out" (what `out` shows),
  // ">&-", ">/dev/full", "| head -1 >out".
  std::string output = ">out";
  // Which program runs: twqueuediag, or with `stat` twqueuestat.
  bool stat = false;
  // Run where io_uring cannot be set up, whatever the environment says.
  bool withoutIoUring = false;
  // Its command line, as shell words (twqueuediag takes none and ignores them).
  std::string arguments = "ignored arguments";
  // A folder holding copies of the programs to run instead of the built
  // ones (RunAsAnotherUser sets it); empty: the programs as built.
  std::string programs;
};

// The preloadable library that makes the tool's surroundings misbehave
// (tests/support/fault_shim.cc), as an environment assignment.
std::string FaultShim(const std::string& settings);

// Makes the run go as another user (`uid`, and a group of the same number):
// the prefix readable to it, its temporary folder writable (sticky), and the
// programs (both tools, the no_io_uring wrapper, the fault shim) copied into
// the prefix, since the build folder may lie in a checkout only its owner can
// enter. Call it once the prefix holds its files. Empty when it is set up;
// otherwise why it cannot be here (not root, no setpriv), for GTEST_SKIP.
std::string RunAsAnotherUser(const TempPrefix& prefix, ToolOptions* options, int uid = 65534);

// The cases of a table that could not be set up here, for one visible skip
// once every other case has run: "not here: a, b".
std::string NotHere(const std::vector<std::string>& cases);

// Runs the built tool (or TWQ_TOOL_COMMAND); with TWQ_TOOL_WITHOUT_IO_URING
// set, where io_uring cannot be set up (tests/support/no_io_uring.cc).
ToolRun RunTool(const TempPrefix& prefix, const ToolOptions& options = {});

// A word the shell takes as it stands.
std::string ShellQuoted(const std::string& text);

// The command that runs the built twqueuestat, as shell words: for a test
// that starts it itself (on a terminal of its own). With
// TWQ_TOOL_WITHOUT_IO_URING set, where io_uring cannot be set up.
std::string StatCommand();

// Where the tool writes its report for this prefix and these options.
std::string ReportPath(const TempPrefix& prefix, const ToolOptions& options = {});

}  // namespace testing_support
