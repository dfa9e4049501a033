/*
 * Runs the tool or twqueuestat in a prefix through one bash script and reads back what it left.
 * RunTool installs a fake xdg-open in the prefix's bin, which is all of PATH, wraps the program in
 * setup, environment, a timeout, an optional user wrapper and the io_uring blocker, then reads the
 * files out, err, status, the report and the fake browser's notes. RunAsAnotherUser, called before
 * RunTool, copies the programs and fills options->programs and options->wrapper, which Program and
 * RunTool then use.
 */
#include "support/tool_run.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace testing_support {

std::string ShellQuoted(const std::string& text) {
  std::string quoted = "'";
  // Each single quote closes the quoting, adds an escaped quote and reopens, so it's becomes
  // 'it'\''s'.
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

namespace {

std::string TempFolderOf(const TempPrefix& prefix, const ToolOptions& options) {
  return options.tempFolder.empty() ? prefix.Temp().string() : options.tempFolder;
}

// A built program, or its copy where the run takes copies.
std::string Program(const ToolOptions& options, const std::string& built) {
  // With programs set, the built path /b/x becomes programs/x; otherwise the built path is used as
  // is.
  return options.programs.empty() ? built
                                  : (fs::path(options.programs) / fs::path(built).filename()).string();
}

}  // namespace

std::string RunAsAnotherUser(const TempPrefix& prefix, ToolOptions* options, int uid) {
  const std::string user = std::to_string(uid);
  const std::string wrapper = "/usr/bin/setpriv --reuid=" + user + " --regid=" + user + " --clear-groups";
  // Running true through the wrapper tests it first; a non-empty return is a reason to skip, and
  // an empty one means success.
  if (std::system((wrapper + " true 2>/dev/null").c_str()) != 0)
    return "cannot run a program as user " + user + " here (not root, or no setpriv)";
  const fs::path programs = prefix.Root() / "programs";
  fs::create_directories(programs);
  for (const char* built : {TWQ_TOOL, TWQ_STAT, TWQ_NO_IO_URING, TWQ_FAULT_SHIM})
    fs::copy_file(built, programs / fs::path(built).filename(), fs::copy_options::overwrite_existing);
  const std::string root = ShellQuoted(prefix.Root().string());
  // a+rX gives read to all but search only to directories and already executable files; tmp gets
  // 1777 so the other user can create files there.
  if (std::system(
          ("chmod -R a+rX " + root + " && chmod 1777 " + ShellQuoted(prefix.Temp().string())).c_str()) != 0)
    return "cannot open the prefix to user " + user;
  options->programs = programs.string();
  options->wrapper = wrapper;
  return "";
}

std::string NotHere(const std::vector<std::string>& cases) {
  std::string text = "not here:";
  for (std::size_t i = 0; i < cases.size(); ++i) text += (i ? ", " : " ") + cases[i];
  return text;
}

std::string ReportPath(const TempPrefix& prefix, const ToolOptions& options) {
  std::string folder = TempFolderOf(prefix, options);
  // folder is never empty here, since TempFolderOf falls back to the prefix's tmp.
  if (folder.back() != '/') folder += '/';
  // The tool runs in the prefix, and makes a relative folder absolute.
  if (folder.front() != '/') folder = (prefix.Root() / folder).string();
  return folder + "TWQUEUEDIAG.HTM";
}

ToolRun RunTool(const TempPrefix& prefix, const ToolOptions& options) {
  const fs::path root = prefix.Root();
  const fs::path bin = root / "bin";
  const fs::path calls = root / "browser-calls";
  fs::create_directories(bin);
  // Old notes are removed so that a run which never starts the browser reads them back as empty.
  fs::remove(calls);
  fs::remove(root / "browser-signals");
  // Rewritten only when it changes: a program being written cannot be run,
  // and a run on another thread may hold it open for writing a while.
  // It also notes the signals it was started with ignored (SigIgn), with
  // builtins only: PATH holds nothing else.
  const std::string browser = "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> " +
                              ShellQuoted(calls.string()) +
                              "; done\nwhile read -r key value; do [ \"$key\" = SigIgn: ] && printf '%s\\n' "
                              "\"$value\" > " +
                              ShellQuoted((root / "browser-signals").string()) +
                              "; done < /proc/$$/status\nexit " + std::to_string(options.browserExit) + "\n";
  std::error_code ignored;
  // A negative browserExit leaves no xdg-open on PATH at all.
  if (options.browserExit < 0) {
    fs::remove(bin / "xdg-open");
  } else if (!fs::exists(bin / "xdg-open", ignored) || ReadFile(bin / "xdg-open") != browser) {
    WriteFile(bin / "xdg-open", browser);
    // Runnable by any user, for tests that run the tool as another.
    fs::permissions(bin / "xdg-open", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                          fs::perms::others_read | fs::perms::others_exec);
  }
  const char* toolCommand = std::getenv("TWQ_TOOL_COMMAND");
  // twqueuestat ignores TWQ_TOOL_COMMAND, whose text goes in unquoted so it can carry arguments of
  // its own.
  std::string tool = options.stat                  ? ShellQuoted(Program(options, TWQ_STAT))
                     : toolCommand && *toolCommand ? toolCommand
                                                   : ShellQuoted(Program(options, TWQ_TOOL));
  // The blocker goes first so that its exec leaves the tool running under the filter.
  if (options.withoutIoUring || std::getenv("TWQ_TOOL_WITHOUT_IO_URING"))
    tool = ShellQuoted(Program(options, TWQ_NO_IO_URING)) + " " + tool;
  std::string environment = options.environment;
  // With copied programs, each mention of the built shim path, as FaultShim writes it, is pointed
  // at the copy.
  if (!options.programs.empty())
    for (std::size_t at = environment.find(TWQ_FAULT_SHIM); at != std::string::npos;
         at = environment.find(TWQ_FAULT_SHIM, at + 1))
      environment.replace(at, std::strlen(TWQ_FAULT_SHIM), Program(options, TWQ_FAULT_SHIM));
  fs::remove(root / "out");
  // PIPESTATUS[0] is the status of the timeout command even when options.output pipes it onward;
  // timeout gives 124 past 120 seconds.
  const std::string script =
      "cd " + ShellQuoted(root.string()) + " && " + options.setup +
      " WINEPREFIX=" + ShellQuoted(root.string()) + " TMPDIR=" + ShellQuoted(TempFolderOf(prefix, options)) +
      " PATH=" + ShellQuoted(bin.string()) + " " + environment + " /usr/bin/timeout 120 " + options.wrapper +
      " " + tool + " " + options.arguments + " </dev/null 2>err " + options.output +
      "; echo ${PIPESTATUS[0]} >status";
  const std::string command = "/bin/bash -c " + ShellQuoted(script);
  if (std::system(command.c_str()) == -1) throw std::runtime_error("cannot run " + command);

  ToolRun run;
  run.out = ReadFile(root / "out");
  run.err = ReadFile(root / "err");
  // The leading 0 keeps stoi from throwing on an empty status file, giving 0; "1\n" becomes "01",
  // which is 1.
  run.exitStatus = std::stoi("0" + ReadFile(root / "status"));
  const fs::path report = ReportPath(prefix, options);
  std::error_code error;
  run.reportWritten = fs::is_regular_file(report, error);
  if (run.reportWritten) run.report = ReadFile(report);
  run.browserCalls = ReadFile(calls);
  run.browserIgnoredSignals = ReadFile(root / "browser-signals");
  return run;
}

std::string StatCommand() {
  const std::string stat = ShellQuoted(TWQ_STAT);
  // Any value of TWQ_TOOL_WITHOUT_IO_URING, empty included, puts the blocker in front, as RunTool
  // does.
  return std::getenv("TWQ_TOOL_WITHOUT_IO_URING") ? ShellQuoted(TWQ_NO_IO_URING) + " " + stat : stat;
}

// settings are appended unquoted, so they are written in shell form such as NAME=VALUE.
std::string FaultShim(const std::string& settings) {
  // A sanitized tool wants its runtime first; the shim has none of its own.
  return "LD_PRELOAD=" + ShellQuoted(TWQ_FAULT_SHIM) + " ASAN_OPTIONS=verify_asan_link_order=0 " + settings;
}

}  // namespace testing_support
