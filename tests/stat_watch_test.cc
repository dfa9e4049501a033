// twqueuestat --watch: on a real terminal (tmux) it redraws one table in
// place while files come and go, and Ctrl-C ends it with a summary; with
// standard output to a file it writes a dated table per scan.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "stat/write/text_width.h"
#include "support/stat_fixture.h"
#include "support/temp_prefix.h"
#include "support/tool_run.h"

namespace {

using namespace testing_support;

// A tmux server of the test's own, on its own socket, killed however the
// test ends.
class ScopedTmux {
 public:
  explicit ScopedTmux(const fs::path& root)
      : socket_("twq-watch-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                root.filename().string()) {}
  ~ScopedTmux() { Run("kill-server"); }
  ScopedTmux(const ScopedTmux&) = delete;
  ScopedTmux& operator=(const ScopedTmux&) = delete;

  int Run(const std::string& arguments) const {
    return std::system(("tmux -L " + ShellQuoted(socket_) + " " + arguments + " >/dev/null 2>&1").c_str());
  }
  std::string Screen(const fs::path& scratch) const {
    const std::string command = "tmux -L " + ShellQuoted(socket_) + " capture-pane -p -t watch > " +
                                ShellQuoted(scratch.string()) + " 2>/dev/null";
    if (std::system(command.c_str()) != 0) return std::string();
    return ReadFile(scratch);
  }
  // The screen once `wanted` is on it and the drawing has settled (the
  // same a moment later: a table may be caught half drawn), or what it
  // showed when time ran out.
  std::string WaitFor(const std::string& wanted, const fs::path& scratch, int seconds = 60) const {
    std::string screen;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
      screen = Screen(scratch);
      if (screen.find(wanted) != std::string::npos) {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        const std::string again = Screen(scratch);
        if (again == screen) break;
        continue;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return screen;
  }

 private:
  std::string socket_;
};

// The cells of the row that ends in `label`: count, change, since first,
// drain a minute, "*" where it grew, and the words of why it waits.
std::vector<std::string> Row(const std::string& screen, const std::string& label) {
  std::istringstream in(screen);
  for (std::string line; std::getline(in, line);) {
    if (line.size() < label.size() + 2 ||
        line.compare(line.size() - label.size() - 2, std::string::npos, "  " + label) != 0)
      continue;
    std::istringstream cells(line.substr(0, line.size() - label.size()));
    std::vector<std::string> row;
    for (std::string cell; cells >> cell;) row.push_back(cell);
    return row;
  }
  return {};
}

int Count(const std::string& text, const std::string& what) {
  int count = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

TEST_F(StatTest, WatchRedrawsInPlaceAndEndsOnCtrlC) {
  if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
  const fs::path queue = prefix_.QueueDirectory();
  const fs::path scratch = prefix_.Root() / "screen";
  ScopedTmux tmux(prefix_.Root());
  const std::string command = "TERM=xterm " + StatCommand() + " --queue " + ShellQuoted(queue.string()) +
                              " --watch 2; echo EXIT=$?; sleep 600";
  ASSERT_EQ(tmux.Run("new-session -d -s watch -x 200 -y 40 " + ShellQuoted(command)), 0);
  std::string screen = tmux.WaitFor("scan 1 of", scratch);
  ASSERT_NE(screen.find("scan 1 of"), std::string::npos) << screen;
  EXPECT_EQ(Row(screen, "c.example"), (std::vector<std::string>{"4", "-", "-", "-", "waiting"})) << screen;
  // Why each destination's mail waits: the state most of its messages are
  // in, and how many are when not all are.
  EXPECT_NE(screen.find("  no smarthost 50%  B.example\n"), std::string::npos) << screen;

  // Between two scans the server takes two messages of c.example and three
  // arrive for a new destination, each put in place whole.
  for (const char* name : {"c0.MAI", "c1.MAI"}) fs::remove(queue / name);
  for (int i = 0; i < 3; ++i) {
    const fs::path made = prefix_.Root() / ("n" + std::to_string(i) + ".MAI");
    WriteFile(made, "DomainName=new.example\nStatusCode=0\n");
    fs::rename(made, queue / made.filename());
  }
  screen = tmux.WaitFor("new.example", scratch);
  // One table, drawn over the last one, not a second below it.
  EXPECT_EQ(Count(screen, " scan "), 1) << screen;
  EXPECT_EQ(Count(screen, "grew  why"), 1) << screen;
  const std::vector<std::string> c = Row(screen, "c.example");
  ASSERT_EQ(c.size(), 5u) << screen;
  EXPECT_EQ(c[0], "2");
  EXPECT_EQ(c[1], "-2");
  EXPECT_EQ(c[2], "-2");
  // Two messages in the two seconds or so since the first scan: about 60
  // a minute.
  EXPECT_GT(std::stod(c[3]), 20.0) << screen;
  EXPECT_LT(std::stod(c[3]), 130.0) << screen;
  const std::vector<std::string> grown = Row(screen, "new.example");
  ASSERT_EQ(grown.size(), 6u) << screen;
  EXPECT_EQ(grown[0], "3");
  EXPECT_EQ(grown[1], "+3");
  EXPECT_EQ(grown[2], "+3");
  EXPECT_LT(std::stod(grown[3]), 0.0);
  EXPECT_EQ(grown[4], "*");  // it grew
  const std::vector<std::string> total = Row(screen, "(total)");
  ASSERT_GE(total.size(), 3u) << screen;
  EXPECT_EQ(total[0], "11");
  EXPECT_EQ(total[1], "+1");
  EXPECT_EQ(Row(screen, "a.example")[1], "0");

  ASSERT_EQ(tmux.Run("send-keys -t watch C-c"), 0);
  screen = tmux.WaitFor("EXIT=", scratch);
  EXPECT_NE(screen.find("EXIT=0"), std::string::npos) << screen;
  EXPECT_TRUE(std::regex_search(screen, std::regex("twqueuestat: [0-9]+ scans from [-0-9T:]+Z to [-0-9T:]+Z: "
                                                   "10 messages at the first, 11 at the last, growing by "
                                                   "[0-9.]+ messages a minute\n")))
      << screen;
}

// The watch shows what every other output shows: with --top the largest
// and the oldest destinations (B.example has waited five days with two
// messages), and says what it left out.
TEST_F(StatTest, WatchWithTopKeepsTheOldestAndSaysWhatItLeftOut) {
  if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
  const fs::path scratch = prefix_.Root() / "screen";
  ScopedTmux tmux(prefix_.Root());
  const std::string command = "TERM=xterm " + StatCommand() + " --queue " +
                              ShellQuoted(prefix_.QueueDirectory().string()) +
                              " --watch 2 --top 1; sleep 600";
  ASSERT_EQ(tmux.Run("new-session -d -s watch -x 200 -y 40 " + ShellQuoted(command)), 0);
  const std::string screen = tmux.WaitFor("scan 1 of", scratch);
  EXPECT_EQ(Row(screen, "c.example").size(), 5u) << screen;
  EXPECT_EQ(Row(screen, "B.example").at(0), "2") << screen;
  EXPECT_TRUE(Row(screen, "a.example").empty()) << screen;
  EXPECT_NE(screen.find("\n... and 1 more destination with 3 messages\n"), std::string::npos) << screen;
}

// Names longer than the window, of wide characters and of letters with
// combining marks: each row is cut at the window's edge instead of
// wrapping, so the title and the header stay on the screen.
TEST_F(StatTest, WatchCutsEachRowToTheWindow) {
  if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
  const fs::path queue = prefix_.QueueDirectory();
  std::string wide, marked;
  for (int i = 0; i < 20; ++i) wide += "\xe5\x8c\x97\xe4\xba\xac";  // 北京
  for (int i = 0; i < 10; ++i) marked += "mu\xcc\x88nchen-";        // u and a combining diaeresis
  const std::string names[] = {std::string(150, 'x') + ".example", wide + ".example", marked + ".example"};
  for (int i = 0; i < 3; ++i)
    WriteFile(queue / ("long" + std::to_string(i) + ".MAI"), "DomainName=" + names[i] + "\nStatusCode=0\n");
  const fs::path scratch = prefix_.Root() / "screen";
  ScopedTmux tmux(prefix_.Root());
  const std::string command = "LANG=C.UTF-8 TERM=xterm " + StatCommand() + " --queue " +
                              ShellQuoted(queue.string()) + " --watch 2; sleep 600";
  ASSERT_EQ(tmux.Run("-u new-session -d -s watch -x 90 -y 30 " + ShellQuoted(command)), 0);
  const std::string screen = tmux.WaitFor("scan 1 of", scratch);
  std::istringstream lines(screen);
  std::vector<std::string> shown;
  for (std::string line; std::getline(lines, line);) shown.push_back(line);
  ASSERT_GE(shown.size(), 3u) << screen;
  EXPECT_NE(shown[0].find(" scan 1 of "), std::string::npos) << screen;
  EXPECT_EQ(shown[1].rfind("count  change  since first", 0), 0u) << screen;
  int cut = 0;
  for (const std::string& line : shown) {
    EXPECT_LE(DisplayColumns(line), 90u) << line;
    // A wide character that would pass the edge is left out whole (a
    // half would wrap onto a line of its own, counted here as a fourth).
    if (line.find("\xe5\x8c\x97") != std::string::npos || line.find("xxxx") != std::string::npos ||
        line.find("mu\xcc\x88nchen") != std::string::npos) {
      EXPECT_GE(DisplayColumns(line), 89u) << line;
      ++cut;
    }
  }
  EXPECT_EQ(cut, 3) << screen;
}

TEST_F(StatTest, WatchOnATerminalWithoutSequencesDrawsEachTableAnew) {
  // TERM=dumb takes no cursor movement: each scan's table follows the last.
  if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
  const fs::path scratch = prefix_.Root() / "screen";
  ScopedTmux tmux(prefix_.Root());
  const std::string command = "TERM=dumb " + StatCommand() + " --queue " +
                              ShellQuoted(prefix_.QueueDirectory().string()) +
                              " --watch 1 --top 1; sleep 600";
  ASSERT_EQ(tmux.Run("new-session -d -s watch -x 200 -y 40 " + ShellQuoted(command)), 0);
  const std::string screen = tmux.WaitFor("scan 2 of", scratch);
  EXPECT_EQ(Count(screen, " scan 1 of "), 1) << screen;
  EXPECT_EQ(Count(screen, " scan 2 of "), 1) << screen;
  EXPECT_LT(screen.find(" scan 1 of "), screen.find(" scan 2 of ")) << screen;
  EXPECT_EQ(screen.find('\x1b'), std::string::npos);
}

TEST_F(StatTest, WatchWritesADatedTablePerScanToALog) {
  ToolOptions options;
  // Ctrl-C's signal after three and a half seconds: scans at 0, 1, 2 and 3.
  options.wrapper = "/usr/bin/timeout --preserve-status -s INT 3.5";
  options.arguments = "--watch 1 --domain 'c*'";
  options.stat = true;
  const ToolRun run = RunTool(prefix_, options);
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out.find('\x1b'), std::string::npos) << "no terminal sequences in a log";
  const std::regex title(
      "(^|\n)[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z  scan ([0-9]+) of "
      "C:\\\\Tarnwick\\\\Queues\\\\SMTP\\\\Outgoing, every 1s; domain c\\*\n"
      "count  change  since first  drain/min  grew  why +destination\n");
  int scans = 0;
  for (auto match = std::sregex_iterator(run.out.begin(), run.out.end(), title);
       match != std::sregex_iterator(); ++match)
    EXPECT_EQ(std::stoi((*match)[2]), ++scans);
  EXPECT_GE(scans, 2) << run.out;
  EXPECT_LE(scans, 5) << run.out;
  EXPECT_NE(run.out.find("    4       0            0        0.0        waiting  c.example\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("\ntwqueuestat: " + std::to_string(scans) + " scans from "), std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find(": 4 messages at the first, 4 at the last, draining 0.0 messages a minute\n"),
            std::string::npos)
      << run.out;
}

TEST_F(StatTest, WatchSaysWhatItCannotReadOrWrite) {
  // A queue folder that cannot be listed is said in place of each table,
  // never shown as an empty queue, and the watch goes on.
  ToolOptions options;
  options.stat = true;
  options.wrapper = "/usr/bin/timeout --preserve-status -s INT 2.5";
  options.arguments = "--watch 1";
  options.environment = FaultShim("TWQ_SHIM_FAIL_LISTING=1");
  ToolRun run = RunTool(prefix_, options);
  EXPECT_EQ(run.exitStatus, 1) << run.err;  // it never saw the queue
  const int failed = Count(
      run.out, "\ncannot read the queue folder C:\\Tarnwick\\Queues\\SMTP\\Outgoing: input/output error\n");
  EXPECT_GE(failed, 2) << run.out;
  EXPECT_EQ(run.out.find("(total)"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\ntwqueuestat: no scan counted the queue: " + std::to_string(failed) + " scans (" +
                         std::to_string(failed) + " could not read the queue)\n"),
            std::string::npos)
      << run.out;

  // A closed session (SIGHUP) or a stop (SIGTERM) ends it as Ctrl-C does,
  // with every scan in the summary.
  for (const char* signal : {"HUP", "TERM"}) {
    options.environment = "";
    options.wrapper = std::string("/usr/bin/timeout --preserve-status -s ") + signal + " 1.5";
    run = RunTool(prefix_, options);
    EXPECT_EQ(run.exitStatus, 0) << signal << run.err;
    EXPECT_TRUE(std::regex_search(run.out, std::regex("\ntwqueuestat: [12] scans? from ")))
        << signal << run.out;
  }

  // Output that cannot be written ends the watch by itself, said; nothing
  // interrupts it here.
  options.environment = "";
  options.wrapper = "";
  options.output = ">/dev/full";
  run = RunTool(prefix_, options);
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.err, "twqueuestat: could not write the output: no space left on device\n");
}

}  // namespace
