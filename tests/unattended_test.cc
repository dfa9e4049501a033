// twqueuestat left to run unattended, under the options that a scheduled
// job or a monitoring check combines: it answers within its deadline
// whatever its output does, never leaves stale numbers looking fresh, never
// lists what it could not tell, and leaves nothing behind.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/temp_prefix.h"
#include "support/tool_run.h"

namespace {

using namespace testing_support;
using nlohmann::json;

void AddFiles(const TempPrefix& prefix, int count, int destinations) {
  for (int i = 0; i < count; ++i)
    prefix.AddCommandFile("m" + std::to_string(i) + ".MAI",
                          "DomainName=d" + std::to_string(i % destinations) +
                              ".example\nStatusCode=" + std::to_string(i % 11) + "\n");
}

struct TimedRun {
  ToolRun run;
  double seconds;
};

TimedRun Stat(const TempPrefix& prefix, const std::string& arguments, ToolOptions options = {}) {
  options.stat = true;
  options.arguments = arguments;
  const auto started = std::chrono::steady_clock::now();
  ToolRun run = RunTool(prefix, options);
  return {run, std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count()};
}

// Files beside the output that the run may have left: its new file.
std::vector<std::string> LeftBeside(const TempPrefix& prefix, const std::string& output) {
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(prefix.Root()))
    if (entry.path().filename().string().rfind(output + ".", 0) == 0) left.push_back(entry.path().string());
  return left;
}

// Six ordinary labels, about 400 bytes in all: more than any fixed buffer
// for a failed scan's text would keep.
const char kLabels[] =
    "--label queue=outbound-smtp-primary-queue-of-the-main-mail-server "
    "--label server=mail-gateway-01.eu-west.corp.example.com "
    "--label datacenter=frankfurt-main-campus-building-c-hall-2 "
    "--label owner=messaging-and-collaboration-platform-team "
    "--label env=production-customer-facing-critical-tier "
    "--label role=outbound-relay-for-all-internal-senders-and-lists";

// The deadline covers opening and writing the output too: a FIFO nobody
// reads, and a reader that stops reading, answer within the deadline and
// say what the run waited for.
TEST(UnattendedTest, DeadlineCoversTheOutput) {
  struct Case {
    const char* what;
    std::string setup;
    std::string arguments;
    int exitStatus;
    std::string out;  // a pattern
    std::string err;  // a pattern
  };
  const Case cases[] = {
      {"a check into a FIFO without a reader", "mkfifo ff;", "--output ff -w 100 -t 2", 3,
       "QUEUE UNKNOWN - timed out after 2 s waiting to open the output ff\n", ""},
      {"JSON into a FIFO without a reader", "mkfifo ff;", "--format json --output ff -t 2", 1, "",
       "twqueuestat: timed out after 2 s waiting to open the output ff\n"},
      // The reader holds the FIFO open and never reads: the run blocks once
      // the pipe's 64 KiB are full.
      {"JSON into a FIFO whose reader stopped", "mkfifo ff; exec 9<>ff;", "--format json --output ff -t 2", 1,
       "",
       "twqueuestat: timed out after 2 s writing the output ff \\(the scan was whole: 2000 command files "
       "read\\)\n"},
  };
  TempPrefix prefix;
  prefix.UseStandardQueue();
  AddFiles(prefix, 2000, 2000);
  for (const Case& c : cases) {
    fs::remove(prefix.Root() / "ff");
    ToolOptions options;
    options.setup = c.setup;
    const TimedRun timed = Stat(prefix, c.arguments, options);
    EXPECT_EQ(timed.run.exitStatus, c.exitStatus) << c.what << timed.run.err;
    EXPECT_LT(timed.seconds, 5) << c.what;
    EXPECT_TRUE(std::regex_match(timed.run.out, std::regex(c.out))) << c.what << ": " << timed.run.out;
    if (!c.err.empty()) {
      EXPECT_TRUE(std::regex_match(timed.run.err, std::regex(c.err))) << c.what << ": " << timed.run.err;
    }
  }
}

// A scan the backstop ends puts the failed scan's text in place whatever
// the labels make of its length: the collector reads scan_success 0 with
// its labels, a check's output file its UNKNOWN line, never the last run's.
TEST(UnattendedTest, BackstopKeepsTheFailedTextWhateverItsLength) {
  TempPrefix prefix;
  prefix.UseStandardQueue();
  AddFiles(prefix, 30, 7);
  const fs::path prom = prefix.Root() / "twq.prom";
  const fs::path check = prefix.Root() / "check.txt";
  WriteFile(prom, "twqueue_scan_success 1\ntwqueue_scan_timestamp_seconds 1000\n");
  WriteFile(check, "QUEUE OK - 30 messages\n");
  ToolOptions options;
  options.withoutIoUring = true;
  options.environment = FaultShim("TWQ_SHIM_STALL_MAI_READS=30");

  const TimedRun file =
      Stat(prefix, std::string("--format prometheus -t 1 --output twq.prom ") + kLabels, options);
  EXPECT_EQ(file.run.exitStatus, 1) << file.run.err;
  EXPECT_LT(file.seconds, 5);
  const std::string text = ReadFile(prom);
  EXPECT_TRUE(std::regex_search(
      text, std::regex("\ntwqueue_scan_success\\{queue=\"outbound-smtp-primary[^}]*"
                       "role=\"outbound-relay-for-all-internal-senders-and-lists\"\\} 0\n")))
      << text;
  EXPECT_EQ(text.find("\ntwqueue_scan_success 1\n"), std::string::npos) << text;
  EXPECT_TRUE(LeftBeside(prefix, "twq.prom").empty());

  const TimedRun out = Stat(prefix, std::string("--format prometheus -t 1 ") + kLabels, options);
  EXPECT_EQ(out.run.exitStatus, 1);
  EXPECT_NE(out.run.out.find("datacenter=\"frankfurt-main-campus-building-c-hall-2\""), std::string::npos)
      << out.run.out;
  EXPECT_NE(out.run.out.find("} 0\n"), std::string::npos) << out.run.out;

  const TimedRun failed = Stat(prefix, std::string("--format json -t 1 ") + kLabels, options);
  EXPECT_EQ(failed.run.exitStatus, 1);
  const json document = json::parse(failed.run.out);
  EXPECT_EQ(document["complete"], false);
  EXPECT_EQ(document["labels"]["env"], "production-customer-facing-critical-tier");
  EXPECT_EQ(document["reason"].get<std::string>().rfind("timed out after 1 s (", 0), 0u) << failed.run.out;

  const TimedRun checked = Stat(prefix, std::string("-c 1000 -t 1 --output check.txt ") + kLabels, options);
  EXPECT_EQ(checked.run.exitStatus, 3);
  EXPECT_EQ(checked.run.out, "");
  EXPECT_TRUE(std::regex_match(
      ReadFile(check),
      std::regex("QUEUE UNKNOWN - timed out after 1 s \\([0-9]+ of 30 command files read\\); "
                 "queue=outbound-smtp-primary-queue-of-the-main-mail-server server=.* "
                 "role=outbound-relay-for-all-internal-senders-and-lists\n")))
      << ReadFile(check);
  EXPECT_TRUE(LeftBeside(prefix, "check.txt").empty());
}

// Files the run had no descriptor to open are the run's limit: no --state
// takes them, and a list stops at the first before it could print a line
// it could not tell.
TEST(UnattendedTest, DescriptorLimitListsNothingItCouldNotTell) {
  TempPrefix prefix;
  prefix.UseStandardQueue();
  AddFiles(prefix, 3000, 41);
  ToolOptions plain;
  plain.withoutIoUring = true;
  const ToolRun all = Stat(prefix, "--list", plain).run;
  ASSERT_EQ(all.exitStatus, 0) << all.err;
#if defined(__SANITIZE_ADDRESS__)
  const int limits[] = {5, 6};
#else
  const int limits[] = {4, 5, 6};
#endif
  for (const int limit : limits) {
    ToolOptions limited;
    limited.setup = "for fd in /proc/$$/fd/*; do fd=${fd##*/}; [ $fd -gt 2 ] && eval \"exec $fd>&-\"; done;";
    limited.wrapper = "/usr/bin/prlimit --nofile=" + std::to_string(limit);
    const std::string what = "prlimit --nofile=" + std::to_string(limit);
    const ToolRun unreadable = Stat(prefix, "--state unreadable --print0", limited).run;
    EXPECT_EQ(unreadable.out.size(), 0u) << what << ": " << unreadable.out.substr(0, 200);
    if (unreadable.exitStatus != 0) {
      EXPECT_EQ(unreadable.exitStatus, 1) << what;
      EXPECT_NE(unreadable.err.find("ran out of file descriptors"), std::string::npos)
          << what << unreadable.err;
    }
    const ToolRun list = Stat(prefix, "--list", limited).run;
    if (list.exitStatus == 0) {
      EXPECT_EQ(list.out, all.out) << what;
    } else {
      EXPECT_EQ(list.exitStatus, 1) << what;
      // Every line it wrote is a line of the whole list.
      std::istringstream lines(list.out);
      for (std::string line; std::getline(lines, line);)
        if (all.out.find(line + "\n") == std::string::npos) {
          ADD_FAILURE() << what << ": a line the whole list does not hold: " << line;
          break;
        }
      EXPECT_LT(list.out.size(), all.out.size()) << what;
    }
  }
}

// Ctrl-C, SIGTERM or SIGHUP in the middle of a run: the old output stays
// whole, and no new file is left beside it.
TEST(UnattendedTest, InterruptionLeavesNothingBehind) {
  TempPrefix prefix;
  prefix.UseStandardQueue();
  AddFiles(prefix, 30, 7);
  const fs::path prom = prefix.Root() / "twq.prom";
  for (const char* signal : {"TERM", "INT", "HUP"}) {
    WriteFile(prom, "twqueue_scan_success 1\n");
    ToolOptions options;
    options.withoutIoUring = true;
    options.environment = FaultShim("TWQ_SHIM_STALL_MAI_READS=30");
    options.wrapper = std::string("/usr/bin/timeout -s ") + signal + " 1";
    const TimedRun timed = Stat(prefix, "--format prometheus --output twq.prom", options);
    EXPECT_EQ(timed.run.exitStatus, 124) << signal;  // ended by the signal
    EXPECT_LT(timed.seconds, 10) << signal;
    EXPECT_EQ(ReadFile(prom), "twqueue_scan_success 1\n") << signal;
    EXPECT_TRUE(LeftBeside(prefix, "twq.prom").empty()) << signal;
  }
}

// The replaced output keeps the mode and group a collector reads it by,
// and any name that can be written can be replaced.
TEST(UnattendedTest, ReplacedOutputKeepsItsModeAndGroup) {
  TempPrefix prefix;
  prefix.UseStandardQueue();
  AddFiles(prefix, 5, 2);
  const fs::path prom = prefix.Root() / "twq.prom";
  WriteFile(prom, "old\n");
  ASSERT_EQ(chmod(prom.c_str(), 0640), 0);
  const bool root = geteuid() == 0;
  if (root) {
    ASSERT_EQ(chown(prom.c_str(), static_cast<uid_t>(-1), 4242), 0);
  }
  ToolOptions options;
  options.setup = "umask 077;";
  const ToolRun run = Stat(prefix, "--format prometheus --output twq.prom", options).run;
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  struct stat info;
  ASSERT_EQ(stat(prom.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
  EXPECT_NE(ReadFile(prom).find("twqueue_scan_success 1\n"), std::string::npos);

  const std::string longName = std::string(250, 'n');
  const ToolRun named = Stat(prefix, "--format prometheus --output " + longName, options).run;
  EXPECT_EQ(named.exitStatus, 0) << named.err;
  EXPECT_TRUE(fs::is_regular_file(prefix.Root() / longName));
  EXPECT_TRUE(LeftBeside(prefix, std::string(200, 'n')).empty());
  if (!root) GTEST_SKIP() << "not root: the group kept is not tried";
  EXPECT_EQ(info.st_gid, 4242u);
}

}  // namespace

// Every failure to find or read the settings or the queue names the file
// or folder and the system's reason, never "no connector root" for a hive
// that could not be read.
TEST(UnattendedTest, FailuresSayWhichFileAndWhy) {
  TempPrefix prefix;
  prefix.UseStandardQueue();
  AddFiles(prefix, 3, 2);
  const std::string hive = (prefix.Root() / "system.reg").string();
  const std::string queue = "C:\\Tarnwick\\Queues\\SMTP\\Outgoing";
  struct Case {
    const char* what;
    std::string setup;  // shell commands in the prefix, run before the program
    bool asNobody;
    std::string err;
  };
  const Case cases[] = {
      {"no hive", "mv system.reg hive.saved;", false,
       "twqueuestat: cannot read the server's settings: there is no registry hive " + hive + "\n"},
      {"a folder in the hive's place", "mv system.reg hive.saved; mkdir system.reg;", false,
       "twqueuestat: cannot read the server's settings: cannot read the registry hive " + hive +
           ": is a directory\n"},
      {"a parent folder that cannot be entered", "chmod 700 drive_c/Tarnwick;", true,
       "twqueuestat: cannot reach the queue folder " + queue + ": permission denied\n"},
  };
  std::vector<std::string> notHere;
  for (const Case& c : cases) {
    ToolOptions options;
    if (c.asNobody) {
      const std::string why = RunAsAnotherUser(prefix, &options);
      if (!why.empty()) {
        notHere.push_back(std::string(c.what) + " (" + why + ")");
        continue;
      }
    }
    options.setup = c.setup;
    const ToolRun run = Stat(prefix, "--format prometheus", options).run;
    EXPECT_EQ(run.exitStatus, 1) << c.what;
    EXPECT_EQ(run.err, c.err) << c.what;
    EXPECT_NE(run.out.find("twqueue_scan_success 0\n"), std::string::npos) << c.what << run.out;
    // The watch looks at the folder before each scan by the same rule, and
    // says the same in place of the table once the folder is closed to it.
    if (c.asNobody) {
      ToolOptions watching = options;
      watching.setup = "chmod 755 drive_c/Tarnwick; (sleep 0.5; chmod 700 drive_c/Tarnwick) &";
      watching.wrapper = "/usr/bin/timeout --preserve-status -s INT 2.5 " + options.wrapper;
      const ToolRun watch = Stat(prefix, "--watch 1", watching).run;
      EXPECT_EQ(watch.exitStatus, 0) << c.what << watch.err;  // its first scan read the queue
      EXPECT_NE(watch.out.find("(total)"), std::string::npos) << c.what << watch.out;
      EXPECT_NE(watch.out.find("\n" + c.err.substr(13)), std::string::npos) << c.what << watch.out;
    }
    const std::string undo =
        "cd " + ShellQuoted(prefix.Root().string()) +
        " && chmod 755 drive_c/Tarnwick && if [ -e hive.saved ]; then rm -rf system.reg && "
        "mv hive.saved system.reg; fi";
    ASSERT_EQ(std::system(undo.c_str()), 0) << c.what;
  }
  if (!notHere.empty()) GTEST_SKIP() << NotHere(notHere);
}
