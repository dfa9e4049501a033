// The whole tool, run as a program against temporary prefixes: console,
// warnings, report bytes and the browser call.
#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <map>
#include <regex>
#include <vector>

#include "support/temp_prefix.h"
#include "support/tool_run.h"

namespace {

using namespace testing_support;

// The first line of standard output in every run; each test that checks the whole console puts it
// before the counts.
const char kBanner[] =
    "Checking outbound queue... this could take time if you have a lot of emails in queue.\n";

// The report's fixed start, up to and including the table's header row. A report with no named
// destinations is exactly this followed by "</TABLE>\n", as several tests below expect.
const std::string kHead =
    "<HTML>\n<HEAD>\n<STYLE>\n<TITLE>Tarnwick Diagnostic Utility</TITLE>\n"
    ".TestHeaderRow {background-color:DarkBlue;color:white}\n"
    ".THR {background-color:LightBlue;color:black}\n"
    ".TestHeader {background-color:DarkBlue;color:white}\n"
    ".CellPass {background-color:green;color:white}\n"
    ".CellFail {background-color:red;color:black}\n"
    ".CellWarn {background-color:orange;color:black}\n"
    "</STYLE>\n"
    "<link rel=\"stylesheet\" type=\"text/css\" href=\"http://www.tarnwick.example/css/tarnwick.css\">"
    "</HEAD>\n<BODY>\n<script>\n"
    "  function toggle(node) {\n"
    "    var target = document.getElementById(node);\n"
    "    if (target.style.display == \"none\") {\n"
    "      target.style.display = \"\"; \n"
    "    } else {\n"
    "      target.style.display = \"none\";\n"
    "   }\n"
    "  }\n"
    "</script>\n"
    "<H2>Queue Destination Information</H2>\n"
    "The following table lists the amount of messages in the output queues by the destination domain "
    "name.<BR>\n"
    "<TABLE BORDER=1 CELLPADDING=2 CELLSPACING=0 WIDTH=\"100%\">\n"
    "<TR CLASS=\"TestHeaderRow\"><TD width=1% CLASS=\"TestHeader\"><NOBR>&nbsp;</NOBR></TD>"
    "<TD WIDTH=10% CLASS=\"TestHeader\"><NOBR>Destination Domain</NOBR></TD>"
    "<TD CLASS=\"TestHeader\">Queued Items</TD></TR>";

const char kWaiting[] = "Message is waiting for delivery";
// The detail text the tests expect for StatusCode=3.
const char kSocketFailed[] =
    "The socket connection to the remote host failed. The host was either not contactable or it "
    "rejected your connection.";

// Builds the exact markup of one destination's row: a "+" link, the name, and a bar `width`
// percent wide showing `total`. After it comes a hidden row holding one line per (count, text)
// pair, in the order given. `index` must be the row's position among named rows, counted from 0.
// Empty `details` leaves only the header line of the hidden table.
std::string Row(int index, const std::string& name, int width, int total,
                const std::vector<std::pair<int, std::string>>& details) {
  // The link's toggle('l<index>') and the hidden row's id="l<index>" must match, so for index 1
  // both read l1.
  std::string row = "<TR><TD><a href=\"#\" onClick=\"toggle('l" + std::to_string(index) +
                    "');return false;\">+</a></TD><TD WIDTH=10%>" + name + "</TD><TD>" +
                    "<TABLE WIDTH=100% CELLPADDING=0 CELLSPACING=0><TR><TD>" +
                    "<TABLE WIDTH=" + std::to_string(width) +
                    "% CELLPADDING=0 CELLSPACING=0><TR style=\"background-color:blue;color:white\"><TD>"
                    "<P ALIGN=RIGHT>" +
                    std::to_string(total) + "</P></TD></TR></TABLE>" + "</TD></TR></TABLE>" + "</TD></TR>\n" +
                    "<tr id=\"l" + std::to_string(index) + "\" style=\"DISPLAY: none\"><td colspan=3>" +
                    "<table border=1 cellspacing=0>" +
                    "<tr CLASS=\"THR\"><td CLASS=\"THR\">Messages</td><td CLASS=\"THR\">Error</td></tr>";
  // Detail lines keep the order of `details`, so a test states the order in which the tool lists
  // status texts.
  for (const auto& [count, text] : details)
    row += "<tr><td>" + std::to_string(count) + "</td><td>" + text + "</td></tr>";
  return row + "</table></td></tr>";
}

// Each test gets a fresh TempPrefix, set up with the standard queue before the test body adds any
// files.
class ToolTest : public ::testing::Test {
 protected:
  void SetUp() override { prefix_.UseStandardQueue(); }

  // Names the files stem+i+".MAI"; for stem "a" and count 3 that is a0.MAI, a1.MAI and a2.MAI, all
  // with the same content. Callers pass distinct stems so that files from different calls never
  // collide.
  void AddFiles(const std::string& stem, int count, const std::string& content) {
    for (int i = 0; i < count; ++i) prefix_.AddCommandFile(stem + std::to_string(i) + ".MAI", content);
  }

  // The bar widths and totals of the report's rows, in order.
  static std::vector<std::pair<int, int>> Bars(const std::string& report) {
    std::vector<std::pair<int, int>> bars;
    // Matches only the inner bar table that Row emits: group 1 is the width and group 2 the total.
    // The iterator collects the matches in report order, one per named row.
    const std::regex bar(
        "<TABLE WIDTH=([0-9]+)% CELLPADDING=0 CELLSPACING=0><TR style=[^>]*><TD><P ALIGN=RIGHT>([0-9]+)<");
    for (std::sregex_iterator it(report.begin(), report.end(), bar), end; it != end; ++it)
      bars.emplace_back(std::stoi((*it)[1]), std::stoi((*it)[2]));
    return bars;
  }

  TempPrefix prefix_;
};

TEST_F(ToolTest, WorkedExampleOfFourFiles) {
  prefix_.AddCommandFile("00000001.MAI", "DomainName=x.example\nStatusCode=0\n");
  prefix_.AddCommandFile("00000002.MAI", "DomainName=y.example\nStatusCode=3\n");
  prefix_.AddCommandFile("00000003.MAI", "DomainName=X.EXAMPLE\nStatusCode=3\n");
  prefix_.AddCommandFile("00000004.MAI", "From=someone@here.example\nStatusCode=0\n");
  const ToolRun run = RunTool(prefix_);

  // The unprocessed line sits among the domains by when it was first seen, so here it comes first
  // because its file came last.
  EXPECT_EQ(run.out, std::string(kBanner) +
                         "Emails in SMTP outbound queue: 4\n"
                         "Unprocessed items in queue: 1\n"
                         "Domain: y.example\t\t\tCount: 1\n"
                         "Domain: x.example\t\t\tCount: 2\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.exitStatus, 0);
  // Rows are only for named destinations, indexed 0 and 1 in console order. x.example lists its
  // status 0 file before its status 3 file.
  EXPECT_EQ(run.report, kHead + Row(0, "y.example", 1, 1, {{1, kSocketFailed}}) +
                            Row(1, "x.example", 2, 2, {{1, kWaiting}, {1, kSocketFailed}}) + "</TABLE>\n");
  // The browser received exactly one argument, the report's path.
  EXPECT_EQ(run.browserCalls, ReportPath(prefix_) + "\n");
}

// The cases share one prefix and run in order, so their changes add up: once the second case
// removes the queue folder, it stays removed for the later cases, which change only the hive.
TEST_F(ToolTest, EmptyOrMissingQueueGivesTheHeadOnly) {
  const std::string emptyReport = kHead + "</TABLE>\n";
  const std::string emptyConsole = std::string(kBanner) + "Emails in SMTP outbound queue: 0\n";
  struct Case {
    const char* what;
    std::string hive;  // empty: keep the standard hive
    bool removeQueue;
    const char* missing;  // the queue folder the run says it could not find; null: none
  };
  // An empty queue is silent; a queue folder that is not there is no empty
  // queue, and says so.
  const Case cases[] = {
      {"empty queue", "", false, nullptr},
      {"no queue directory", "", true, "C:\\Tarnwick\\Queues\\SMTP\\Outgoing"},
      {"no connector root value", ServerHive(""), false, "\\SMTP\\Outgoing"},
      {"no hive", "garbage", false, "\\SMTP\\Outgoing"},
      {"root in another drive", ServerHive("Q:\\Nowhere"), false, "Q:\\Nowhere\\SMTP\\Outgoing"},
  };
  // Each case with a hive replaces the previous one, so the only leftover from earlier cases is
  // the removed queue folder.
  for (const Case& c : cases) {
    if (!c.hive.empty()) prefix_.WriteHive(c.hive);
    if (c.removeQueue) fs::remove_all(prefix_.QueueDirectory());
    const ToolRun run = RunTool(prefix_);
    EXPECT_EQ(run.out, emptyConsole) << c.what;
    EXPECT_EQ(run.report, emptyReport) << c.what;
    // A folder that cannot be found gives one warning line naming the path in its Windows form.
    // The console still says 0, the report is still the bare head, and the exit status stays 0.
    EXPECT_EQ(run.err, c.missing
                           ? std::string("File Access Error: Could not find the outbound queue folder ") +
                                 c.missing + "\n"
                           : std::string())
        << c.what;
    EXPECT_EQ(run.exitStatus, 0) << c.what;
  }
}

// A root written in another case still reaches the standard queue folder. The lower-case ".mai"
// extension is counted, and the CR before the line feed is not kept in the domain name.
TEST_F(ToolTest, ConnectorRootIsFoundWithoutRegardToCase) {
  prefix_.WriteHive(ServerHive("c:\\TARNWICK\\queues"));
  prefix_.AddCommandFile("a.mai", "DomainName=case.example\r\n");
  const ToolRun run = RunTool(prefix_);
  EXPECT_EQ(run.out, std::string(kBanner) +
                         "Emails in SMTP outbound queue: 1\n"
                         "Domain: case.example\t\t\tCount: 1\n");
}

// Widths, as the cases show: when the largest count is at most 100, a row's width equals its
// count. Otherwise each width is scaled so the largest is 100. For example, with 250 and 50 the
// widths are 100 and 20. The largest count includes unprocessed items even though they get no row:
// 300 unprocessed puts 30 at width 10.
TEST_F(ToolTest, BarScale) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, int>> destinations;  // in the order first seen
    std::vector<std::pair<int, int>> bars;                  // width, total; newest first
  };
  const Case cases[] = {
      {"up to 100 the count is the percentage", {{"a.example", 37}}, {{37, 37}}},
      {"above 100 the largest fills the bar",
       {{"a.example", 250}, {"b.example", 50}},
       {{20, 50}, {100, 250}}},
      {"unprocessed items set the scale", {{"", 300}, {"c.example", 30}}, {{10, 30}}},
      {"exactly 100", {{"d.example", 100}, {"e.example", 1}}, {{1, 1}, {100, 100}}},
  };
  // Each case starts from an emptied queue folder. The stems a, b, c… keep each destination's
  // files apart.
  for (const Case& c : cases) {
    fs::remove_all(prefix_.QueueDirectory());
    fs::create_directories(prefix_.QueueDirectory());
    char stem = 'a';
    for (const auto& [name, count] : c.destinations)
      AddFiles(std::string(1, stem++), count, name.empty() ? "StatusCode=0\n" : "DomainName=" + name + "\n");
    const ToolRun run = RunTool(prefix_);
    EXPECT_EQ(Bars(run.report), c.bars) << c.what;
  }
}

// first.example gathers four files: three with status 3 and one with status 10, grouped by status
// in its detail table. odd.example's unknown status 42 adds no detail line. The two unprocessed
// files sit between them on the console, yet the named rows are still indexed l0 and l1.
TEST_F(ToolTest, UnprocessedItemsLeaveNoRowAndNamedRowsStartAtL0) {
  AddFiles("a", 2, "DomainName=first.example\nStatusCode=3\n");
  AddFiles("b", 1, "DomainName=first.example\nStatusCode=3\n");
  AddFiles("c", 1, "DomainName=first.example\nStatusCode=10\n");
  AddFiles("d", 2, "nothing useful\n");
  AddFiles("e", 1, "DomainName=odd.example\nStatusCode=42\n");
  const ToolRun run = RunTool(prefix_);
  EXPECT_EQ(run.out, std::string(kBanner) +
                         "Emails in SMTP outbound queue: 7\n"
                         "Domain: odd.example\t\t\tCount: 1\n"
                         "Unprocessed items in queue: 2\n"
                         "Domain: first.example\t\t\tCount: 4\n");
  const std::string smarthost =
      "Could not forward all mail (directly) to the remote server because the smarthost settings are "
      "not configured correctly.";
  EXPECT_EQ(run.report, kHead + Row(0, "odd.example", 1, 1, {}) +
                            Row(1, "first.example", 4, 4, {{3, kSocketFailed}, {1, smarthost}}) +
                            "</TABLE>\n");
}

// The ESC and DEL characters become '?' both on the console and in the report. The markup
// characters stay as they are on the console but become entities in the report.
TEST_F(ToolTest, HostileDomainBecomesNeitherMarkupNorTerminalEscape) {
  prefix_.AddCommandFile("evil.MAI", "DomainName=<b onmouseover=\"x\">&'\x1b[2J\x7f.example\n");
  const ToolRun run = RunTool(prefix_);
  EXPECT_EQ(run.out, std::string(kBanner) +
                         "Emails in SMTP outbound queue: 1\n"
                         "Domain: <b onmouseover=\"x\">&'?[2J?.example\t\t\tCount: 1\n");
  EXPECT_NE(run.report.find("<TD WIDTH=10%>&lt;b onmouseover=&quot;x&quot;&gt;&amp;&#39;?[2J?.example</TD>"),
            std::string::npos);
  // No raw ESC byte may reach the report anywhere, not only in the name cell.
  EXPECT_EQ(run.report.find('\x1b'), std::string::npos);
}

// Only names ending in .MAI or .mai count, in either case, so other.txt is not among the five. The
// directory, the dangling link and the FIFO give no readable domain and make up the three
// unprocessed items.
TEST_F(ToolTest, EveryEntryCountsAndTheQueueIsLeftAsItWas) {
  const fs::path queue = prefix_.QueueDirectory();
  prefix_.AddCommandFile("good.MAI", "DomainName=ok.example\r\nStatusCode=4\r\n");
  prefix_.AddCommandFile("other.txt", "DomainName=ignored.example\n");
  prefix_.AddCommandFile(std::string(200, 'n') + ".MAI", "DomainName=long.name.example\n");
  fs::create_directory(queue / "folder.MAI");
  fs::create_symlink("gone", queue / "dangling.mai");
  // std::filesystem cannot make a FIFO, so the shell's mkfifo does it.
  ASSERT_EQ(std::system(("mkfifo '" + (queue / "pipe.MAI").string() + "'").c_str()), 0);

  // Records each entry's type, plus contents and modification time for regular files. Comparing
  // before and after shows that the run added, removed and changed nothing in the queue.
  auto snapshot = [&] {
    std::map<std::string, std::string> state;
    for (const auto& entry : fs::directory_iterator(queue)) {
      const auto status = entry.symlink_status();
      std::string facts = std::to_string(static_cast<int>(status.type()));
      if (entry.is_regular_file())
        facts += ReadFile(entry.path()) + std::to_string(entry.last_write_time().time_since_epoch().count());
      state[entry.path().filename().string()] = facts;
    }
    return state;
  };
  const auto before = snapshot();
  const ToolRun run = RunTool(prefix_);
  EXPECT_EQ(snapshot(), before);
  EXPECT_EQ(run.out, std::string(kBanner) +
                         "Emails in SMTP outbound queue: 5\n"
                         "Domain: long.name.example\t\t\tCount: 1\n"
                         "Domain: ok.example\t\t\tCount: 1\n"
                         "Unprocessed items in queue: 3\n");
  EXPECT_EQ(run.exitStatus, 0);
}

// The old 100000-byte file must not leave a tail behind the shorter new report. The replacement
// ends up readable and writable by its owner only (0600).
TEST_F(ToolTest, ExistingReportIsReplaced) {
  WriteFile(ReportPath(prefix_), std::string(100000, 'o'));
  const ToolRun run = RunTool(prefix_);
  EXPECT_EQ(run.report, kHead + "</TABLE>\n");
  EXPECT_EQ(fs::status(ReportPath(prefix_)).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
}

// The tool ignores SIGPIPE and SIGXFSZ for itself; the viewer is started
// with both at their defaults, as any program expects them.
TEST_F(ToolTest, ViewerStartsWithDefaultSignals) {
  const ToolRun run = RunTool(prefix_);
  // Both asserts stop the test before std::stoull, which would throw on an empty mask if the
  // browser never ran.
  ASSERT_NE(run.browserCalls, "");
  ASSERT_NE(run.browserIgnoredSignals, "");
  // In the /proc mask, bit n-1 stands for signal n. So SIGPIPE (13) is bit 12 and SIGXFSZ (25) is
  // bit 24, as numbered on Linux.
  const unsigned long long ignored = std::stoull(run.browserIgnoredSignals, nullptr, 16);
  EXPECT_EQ(ignored & (1ull << (13 - 1)), 0u) << "SIGPIPE ignored: " << run.browserIgnoredSignals;
  EXPECT_EQ(ignored & (1ull << (25 - 1)), 0u) << "SIGXFSZ ignored: " << run.browserIgnoredSignals;
}

TEST_F(ToolTest, BrowserFailureShowsTheWarning) {
  const std::string warning = "File Access Error: Could not open output file using web browser\n";
  // 1 is a browser that fails and -1 is no browser on PATH. Both give the same single warning,
  // while the report is still written and the run exits 0.
  for (const int browserExit : {1, -1}) {
    ToolOptions options;
    options.browserExit = browserExit;
    const ToolRun run = RunTool(prefix_, options);
    EXPECT_EQ(run.out, std::string(kBanner) + "Emails in SMTP outbound queue: 0\n");
    EXPECT_EQ(run.err, warning) << browserExit;
    EXPECT_EQ(run.report, kHead + "</TABLE>\n");
    EXPECT_EQ(run.exitStatus, 0);
  }
}

// Whatever stands at the report path in the shared temporary folder is
// replaced by the new report, never written through.
TEST_F(ToolTest, WhatStandsAtTheReportPathIsReplacedNotWrittenThrough) {
  // For every arrangement the run must leave one plain file at the report path, with one link and
  // mode 0600. It must hand that path to the browser and leave the victim's "keep me" untouched.
  prefix_.AddCommandFile("m.MAI", "DomainName=still.example\n");
  const fs::path report = ReportPath(prefix_);
  const fs::path victim = prefix_.Root() / "victim";
  struct Case {
    const char* what;
    std::function<bool()> arrange;  // false: cannot be built here
  };
  const std::vector<Case> cases = {
      {"a link",
       [&] {
         fs::create_symlink(victim, report);
         return true;
       }},
      {"a dangling link",
       [&] {
         fs::create_symlink(prefix_.Temp() / "none", report);
         return true;
       }},
      {"a FIFO", [&] { return std::system(("mkfifo '" + report.string() + "'").c_str()) == 0; }},
      {"a second name of another file",
       [&] {
         fs::create_hard_link(victim, report);
         return true;
       }},
      {"another user's file",  // only root can give a file away
       [&] {
         WriteFile(report, "theirs");
         return std::system(("chown 65534 '" + report.string() + "' 2>/dev/null").c_str()) == 0;
       }},
  };
  std::vector<std::string> notHere;
  for (const Case& c : cases) {
    // Rewriting the victim and clearing the report path undoes whatever the previous case left, so
    // each case starts alike.
    WriteFile(victim, "keep me");
    fs::remove_all(report);
    if (!c.arrange()) {
      notHere.push_back(c.what);
      continue;
    }
    const ToolRun run = RunTool(prefix_);
    EXPECT_EQ(run.err, "") << c.what;
    EXPECT_EQ(run.report, kHead + Row(0, "still.example", 1, 1, {{1, kWaiting}}) + "</TABLE>\n") << c.what;
    EXPECT_EQ(fs::symlink_status(report).type(), fs::file_type::regular) << c.what;
    EXPECT_EQ(fs::hard_link_count(report), 1u) << c.what;
    EXPECT_EQ(fs::status(report).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write)
        << c.what;
    EXPECT_EQ(run.browserCalls, report.string() + "\n") << c.what;
    EXPECT_EQ(ReadFile(victim), "keep me") << c.what;
    // Exactly one entry in the temporary folder, the report itself, means no temporary file was
    // left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(prefix_.Temp()), fs::directory_iterator()), 1) << c.what;
  }
  // Cases that could not be built are reported in one skip after the rest have run, so their
  // results still count.
  if (!notHere.empty()) GTEST_SKIP() << NotHere(notHere);
}

// A report that cannot be put in place is said on standard error and not
// shown; what stood at the report path stays, and no new file is left over.
TEST_F(ToolTest, ReportThatCannotBeCreatedOrPutInPlaceIsSaidAndNotShown) {
  // Each case must end with the console intact, one "File Access Error" line naming the report
  // path, no browser call, exit 0, and as many entries in the report's folder as before.
  prefix_.AddCommandFile("m.MAI", "DomainName=still.example\n");
  const std::string console = std::string(kBanner) +
                              "Emails in SMTP outbound queue: 1\n"
                              "Domain: still.example\t\t\tCount: 1\n";
  const fs::path sticky = prefix_.Root() / "sticky";
  struct Case {
    const char* what;
    std::string tempFolder;
    // Sets the run up; empty, or why it cannot be set up here.
    std::function<std::string(ToolOptions*)> arrange;
    const char* line;
  };
  const std::vector<Case> cases = {
      {"a missing temporary folder", (prefix_.Root() / "no" / "such").string(),
       [](ToolOptions*) { return std::string(); }, "Could not create"},
      {"a directory at the report path", "",
       [&](ToolOptions*) {
         // A directory at the report path cannot be replaced by a file, so writing fails.
         fs::create_directory(ReportPath(prefix_));
         return std::string();
       },
       "Could not write"},
      // A sticky folder keeps another user's file from being replaced; root
      // may replace anything, so the tool runs as nobody.
      {"another user's report in a sticky folder", sticky.string(),
       [&](ToolOptions* options) {
         fs::create_directory(sticky);
         WriteFile(sticky / "TWQUEUEDIAG.HTM", "theirs");
         // Both chown and chmod 1777 need root, and they run as one command so that either failing
         // gives the same reason. RunAsAnotherUser then runs the tool as 65534, a different user
         // from the file's owner 65533.
         if (std::system(("chown 65533 '" + (sticky / "TWQUEUEDIAG.HTM").string() +
                          "' 2>/dev/null && chmod 1777 '" + sticky.string() + "'")
                             .c_str()) != 0)
           return std::string("cannot give a file to another user here");
         return RunAsAnotherUser(prefix_, options);
       },
       "Could not write"},
  };
  std::vector<std::string> notHere;
  for (const Case& c : cases) {
    ToolOptions options;
    options.tempFolder = c.tempFolder;
    const std::string why = c.arrange(&options);
    if (!why.empty()) {
      notHere.push_back(std::string(c.what) + " (" + why + ")");
      continue;
    }
    // The folder comes from ReportPath with these options, so a case's tempFolder is honoured.
    const fs::path folder = fs::path(ReportPath(prefix_, options)).parent_path();
    // A folder that does not exist (the first case) counts as 0 entries, and the check after the
    // run is then skipped.
    const auto before = fs::exists(folder) ? std::distance(fs::directory_iterator(folder), {}) : 0;
    const ToolRun run = RunTool(prefix_, options);
    EXPECT_EQ(run.out, console) << c.what;
    EXPECT_EQ(run.err, std::string("File Access Error: ") + c.line + " report file " +
                           ReportPath(prefix_, options) + "\n")
        << c.what;
    EXPECT_EQ(run.browserCalls, "") << c.what;
    EXPECT_EQ(run.exitStatus, 0) << c.what;
    if (fs::exists(folder)) {
      EXPECT_EQ(std::distance(fs::directory_iterator(folder), {}), before) << c.what;
    }
  }
  // Once the sticky case has run, the other user's file must still hold "theirs".
  if (fs::exists(sticky / "TWQUEUEDIAG.HTM")) {
    EXPECT_EQ(ReadFile(sticky / "TWQUEUEDIAG.HTM"), "theirs");
  }
  if (!notHere.empty()) GTEST_SKIP() << NotHere(notHere);
}

}  // namespace

namespace {

// Hostile or broken surroundings: each run ends normally with exit status 0
// and counts what is there to count.
TEST_F(ToolTest, BrokenSurroundingsEndNormally) {
  const fs::path queue = prefix_.QueueDirectory();
  struct Case {
    const char* what;
    std::function<void()> arrange;
    int count;
    const char* missing = nullptr;  // the queue folder the run could not find
  };
  // Built once, before the cases. Filler keys come first, then the standard server hive without
  // its first line, so the file has a single header and its connector root comes last.
  const std::string bigHive = [] {
    HiveText hive;
    for (int i = 0; i < 460000; ++i)
      hive.Key("Software\\Wow6432Node\\Filler\\K" + std::to_string(i))
          .Value("v", "hex:01,02,03,04,05,06,07,08");
    return hive.Text() +
           ServerHive("C:\\Tarnwick\\Queues").substr(std::string("WINE REGISTRY Version 2\n").size());
  }();
  const std::vector<Case> cases = {
      {"a hive of 50 MB", [&] { prefix_.WriteHive(bigHive); }, 1},
      {"a hive cut off mid-line",
       [&] {
         const std::string hive = ServerHive("C:\\Tarnwick\\Queues");
         // Dropping the hive's end leaves an incomplete last line. The expected warning shows that
         // the root is then not found at all.
         prefix_.WriteHive(hive.substr(0, hive.size() - 12));
       },
       0, "\\SMTP\\Outgoing"},
      {"a hive of binary garbage", [&] { prefix_.WriteHive(std::string("\0\xff\n[\\\"=\n", 8)); }, 0,
       "\\SMTP\\Outgoing"},
      {"a root with .. segments",
       [&] { prefix_.WriteHive(ServerHive("C:\\..\\..\\Tarnwick\\x\\..\\Queues")); }, 1},
      {"a root in UNC form", [&] { prefix_.WriteHive(ServerHive("\\\\server\\share\\Queues")); }, 0,
       "\\\\server\\share\\Queues\\SMTP\\Outgoing"},
      {"a root of over 400 characters",
       [&] {
         const std::string part(100, 'd');
         const std::string root = "C:\\" + part + "\\" + part + "\\" + part + "\\" + part;
         prefix_.WriteHive(ServerHive(root));
         // The deep folder mirrors the long root under drive C so that the tool finds it. one.MAI
         // lies in the standard queue, which this root does not name, so only deep.MAI counts.
         const fs::path deep = prefix_.DriveC() / part / part / part / part / "SMTP" / "Outgoing";
         fs::create_directories(deep);
         WriteFile(deep / "deep.MAI", "DomainName=deep.example\n");
       },
       1},
      {"a queue directory that is a file",
       [&] {
         fs::remove_all(queue);
         WriteFile(queue, "DomainName=not.a.directory\n");
       },
       0, "C:\\Tarnwick\\Queues\\SMTP\\Outgoing"},
      {"a command file of 100 MB without a line feed",
       [&] { prefix_.AddCommandFile("big.MAI", std::string(100 * 1000 * 1000, 'x')); }, 2},
  };
  // Every case starts with one.MAI in a freshly made standard queue before its own arrangement, so
  // a count of 1 means only that file was reached.
  for (const Case& c : cases) {
    fs::remove_all(queue);
    fs::create_directories(queue);
    prefix_.UseStandardQueue();
    prefix_.AddCommandFile("one.MAI", "DomainName=one.example\n");
    c.arrange();
    const ToolRun run = RunTool(prefix_);
    EXPECT_EQ(run.exitStatus, 0) << c.what;
    EXPECT_EQ(run.err, c.missing
                           ? std::string("File Access Error: Could not find the outbound queue folder ") +
                                 c.missing + "\n"
                           : std::string())
        << c.what;
    // Only the total line is looked for, since the remaining lines differ from case to case.
    EXPECT_NE(run.out.find("Emails in SMTP outbound queue: " + std::to_string(c.count) + "\n"),
              std::string::npos)
        << c.what << "\n"
        << run.out;
    // Nine is the length of "</TABLE>\n": every report, however broken the input, must still close
    // its table.
    EXPECT_EQ(run.report.substr(run.report.size() - 9), "</TABLE>\n") << c.what;
  }
}

}  // namespace
