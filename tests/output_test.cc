// What the tool leaves behind when its output has nowhere good to go: a
// reader that goes away, a size limit, a closed or full standard output, a
// full disk, a parent that ignores SIGCHLD, a second run at the same time.
// Every run ends with status 0, and the report is either whole and shown,
// or said to be unwritable and not shown, with the earlier one untouched.
#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_prefix.h"
#include "support/tool_run.h"

namespace {

using namespace testing_support;

constexpr int kDestinations = 300;  // a report of some 200 KB
const char kEarlier[] = "the earlier report\n";

bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

int CountOf(const std::string& text, const std::string& what) {
  int count = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

// Files in a folder besides the report: a new file left over.
int OthersIn(const fs::path& folder) {
  int others = 0;
  for (const auto& entry : fs::directory_iterator(folder))
    others += entry.path().filename() != "TWQUEUEDIAG.HTM";
  return others;
}

void AddDestinations(const TempPrefix& prefix, const std::string& stem, int count) {
  for (int i = 0; i < count; ++i)
    prefix.AddCommandFile(
        stem + std::to_string(i) + ".MAI",
        "DomainName=" + stem + std::to_string(i) + ".example\nStatusCode=" + std::to_string(i % 11) + "\n");
}

// A tmpfs mounted for the test's life, unmounted however it ends.
struct ScopedTmpfs {
  fs::path at;
  bool mounted = false;
  ScopedTmpfs(const fs::path& where, const char* size) : at(where) {
    fs::create_directories(at);
    mounted = std::system(
                  ("mount -t tmpfs -o size=" + std::string(size) + " tmpfs '" + at.string() + "' 2>/dev/null")
                      .c_str()) == 0;
  }
  ~ScopedTmpfs() {
    if (mounted && std::system(("umount '" + at.string() + "'").c_str()) != 0)
      std::cerr << "could not unmount " << at << "\n";
  }
};

class OutputTest : public ::testing::Test {
 protected:
  void SetUp() override { prefix_.UseStandardQueue(); }
  TempPrefix prefix_;
};

TEST_F(OutputTest, HostileSurroundingsLeaveAWholeReportOrNone) {
  AddDestinations(prefix_, "d", kDestinations);
  ScopedTmpfs tiny(prefix_.Root() / "tiny", "64k");
  struct Case {
    const char* what;
    std::function<bool(ToolOptions&)> arrange;  // false: cannot be built here
    bool whole;                                 // a whole report is shown; else it is said to be unwritable
    bool consoleKept;                           // standard output arrives whole in `out`
  };
  const std::vector<Case> cases = {
      {"a reader that leaves after the first line",
       [](ToolOptions& o) {
         o.output = "| head -1 >out";
         return true;
       },
       true, false},
      {"a file-size limit below the report's size",
       [](ToolOptions& o) {
         o.setup = "ulimit -f 64;";
         return true;
       },
       false, true},
      {"standard output closed",
       [](ToolOptions& o) {
         o.output = ">&-";
         return true;
       },
       true, false},
      {"standard output on a full device",
       [](ToolOptions& o) {
         o.output = ">/dev/full";
         return true;
       },
       true, false},
      {"a temporary folder on a full file system",
       [&](ToolOptions& o) {
         o.tempFolder = tiny.at.string();
         return tiny.mounted;
       },
       false, true},
      {"SIGCHLD ignored by the parent",
       [](ToolOptions& o) {
         o.wrapper = "/usr/bin/perl -e '$SIG{CHLD} = \"IGNORE\"; exec @ARGV or die'";
         return true;
       },
       true, true},
      {"a relative temporary folder that reads as an option",
       [&](ToolOptions& o) {
         fs::create_directory(prefix_.Root() / "-reports");
         o.tempFolder = "-reports";
         return true;
       },
       true, true},
  };
  std::vector<std::string> notHere;
  for (const Case& c : cases) {
    ToolOptions options;
    if (!c.arrange(options)) {
      notHere.push_back(c.what);
      continue;
    }
    const fs::path report = ReportPath(prefix_, options);
    WriteFile(report, kEarlier);
    const ToolRun run = RunTool(prefix_, options);

    EXPECT_EQ(run.exitStatus, 0) << c.what;
    if (c.consoleKept) {
      EXPECT_EQ(CountOf(run.out, "\nDomain: "), kDestinations) << c.what;
    }
    if (c.whole) {
      EXPECT_EQ(run.err, "") << c.what;
      EXPECT_TRUE(EndsWith(run.report, "</TABLE>\n")) << c.what;
      EXPECT_EQ(CountOf(run.report, "<TR><TD><a href="), kDestinations) << c.what;
      EXPECT_EQ(run.report.find("Domain: "), std::string::npos) << c.what;
      EXPECT_EQ(run.browserCalls, report.string() + "\n") << c.what;
    } else {
      EXPECT_EQ(run.err, "File Access Error: Could not write report file " + report.string() + "\n")
          << c.what;
      EXPECT_EQ(run.report, kEarlier) << c.what;
      EXPECT_EQ(run.browserCalls, "") << c.what;
    }
    EXPECT_EQ(OthersIn(report.parent_path()), 0) << c.what;
    fs::remove(report);
  }
  if (!notHere.empty()) GTEST_SKIP() << NotHere(notHere);
}

// Two runs on one temporary folder: whichever renames last leaves its
// report, and that report is whole, never a mix of the two.
TEST_F(OutputTest, TwoRunsAtOnceEachLeaveAWholeReport) {
  TempPrefix other;
  other.UseStandardQueue();
  AddDestinations(prefix_, "a", 3000);
  AddDestinations(other, "b", 3000);
  ToolOptions shared;
  shared.tempFolder = (prefix_.Root() / "shared").string();
  fs::create_directory(shared.tempFolder);
  const fs::path report = ReportPath(prefix_, shared);

  const std::string a = RunTool(prefix_, shared).report;
  const std::string b = RunTool(other, shared).report;
  ASSERT_TRUE(EndsWith(a, "</TABLE>\n"));
  ASSERT_TRUE(EndsWith(b, "</TABLE>\n"));
  for (int round = 0; round < 4; ++round) {
    ToolRun first;
    ToolRun second;
    std::thread racer([&] { first = RunTool(prefix_, shared); });
    second = RunTool(other, shared);
    racer.join();
    const std::string left = ReadFile(report);
    EXPECT_TRUE(left == a || left == b) << "round " << round << ": " << left.size() << " bytes";
    for (const ToolRun* run : {&first, &second}) {
      EXPECT_EQ(run->exitStatus, 0) << "round " << round;
      EXPECT_EQ(run->err, "") << "round " << round;
      EXPECT_EQ(run->browserCalls, report.string() + "\n") << "round " << round;
    }
    EXPECT_EQ(OthersIn(shared.tempFolder), 0) << "round " << round;
  }
}

}  // namespace
