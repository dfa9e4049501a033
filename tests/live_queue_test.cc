// The tool on a live server and an unfriendly host: files that vanish while
// it reads, file systems that hand out data in small pieces, things that are
// not files where files should be, a hive that is no file or never ends,
// and memory that runs out.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fstream>
#include <regex>
#include <string>
#include <thread>

#include "support/temp_prefix.h"
#include "support/tool_run.h"

namespace {

using namespace testing_support;

struct Counts {
  long visited = -1;
  long unprocessed = 0;
  long named = 0;  // the sum of the "Domain:" lines
  int domains = 0;
};

Counts CountsOf(const std::string& out) {
  Counts counts;
  std::smatch match;
  if (std::regex_search(out, match, std::regex("Emails in SMTP outbound queue: ([0-9]+)\n")))
    counts.visited = std::stol(match[1]);
  if (std::regex_search(out, match, std::regex("Unprocessed items in queue: ([0-9]+)\n")))
    counts.unprocessed = std::stol(match[1]);
  const std::regex domain("Domain: [^\n]*\t\t\tCount: ([0-9]+)\n");
  for (std::sregex_iterator it(out.begin(), out.end(), domain), end; it != end; ++it) {
    counts.named += std::stol((*it)[1]);
    ++counts.domains;
  }
  return counts;
}

bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

class LiveQueueTest : public ::testing::Test {
 protected:
  void SetUp() override { prefix_.UseStandardQueue(); }

  void AddFiles(int count, int destinations) {
    for (int i = 0; i < count; ++i)
      prefix_.AddCommandFile(
          "m" + std::to_string(i) + ".MAI",
          "From=x@y.example\nDomainName=d" + std::to_string(i % destinations) + ".example\nStatusCode=0\n");
  }

  TempPrefix prefix_;
};

// Delivery removes files between the listing and the reads. Each costs one
// failed open and counts as unreadable; the queue is never listed again.
TEST_F(LiveQueueTest, FilesThatVanishAreUnprocessedAndNothingIsListedAgain) {
  AddFiles(3000, 7);
  const fs::path log = prefix_.Root() / "shim.log";
  ToolOptions options;
  options.environment = FaultShim("TWQ_SHIM_REMOVE_EVERY=10 TWQ_SHIM_LOG=" + log.string());
  const ToolRun run = RunTool(prefix_, options);

  const Counts counts = CountsOf(run.out);
  EXPECT_EQ(counts.visited, 3000);
  EXPECT_EQ(counts.unprocessed, 300);
  EXPECT_EQ(counts.named, 2700);
  EXPECT_EQ(counts.domains, 7);
  EXPECT_EQ(ReadFile(log), "list\n");
  EXPECT_EQ(run.exitStatus, 0);
}

// A file system may give less than asked for long before the end (/proc,
// FUSE with direct I/O): the same bytes must give the same counts.
TEST_F(LiveQueueTest, ShortReadsAreNotTheEnd) {
  prefix_.AddCommandFile("a.MAI", "DomainName=first.example\r\nStatusCode=3\r\n");
  prefix_.AddCommandFile("b.MAI", std::string(30000, 'x') + "\nDomainName=late.example\nStatusCode=7");
  prefix_.AddCommandFile("c.MAI",
                         "StatusCode=1\nDomainName=z.example\x1a"
                         "DomainName=hidden\n");
  prefix_.AddCommandFile("d.MAI",
                         std::string(70000, 'y') + "\r\nDomainName=late.example\r\nStatusCode=7\r\n");
  const ToolRun whole = RunTool(prefix_);
  ASSERT_EQ(CountsOf(whole.out).named, 4);
  for (const char* piece : {"1", "3", "4095"}) {
    ToolOptions options;
    options.environment = FaultShim(std::string("TWQ_SHIM_READ_PIECE=") + piece);
    const ToolRun pieces = RunTool(prefix_, options);
    EXPECT_EQ(pieces.out, whole.out) << "reads of " << piece;
    EXPECT_EQ(pieces.report, whole.report) << "reads of " << piece;
  }
}

// Only a regular file, or a link to one, is opened: a FIFO with a writer
// waiting on it is never opened, so the writer never gets through.
TEST_F(LiveQueueTest, WhatIsNoFileIsNeverOpened) {
  const fs::path queue = prefix_.QueueDirectory();
  prefix_.AddCommandFile("ok.MAI", "DomainName=ok.example\n");
  ASSERT_EQ(std::system(("mkfifo '" + (queue / "pipe.MAI").string() + "'").c_str()), 0);
  fs::create_symlink("/dev/zero", queue / "dev.MAI");
  ASSERT_EQ(std::system(("cd '" + queue.string() +
                         "' && python3 -c \"import socket; socket.socket(socket.AF_UNIX).bind('sock.MAI')\"")
                            .c_str()),
            0);
  const fs::path opened = prefix_.Root() / "writer-got-through";
  ASSERT_EQ(std::system(("timeout 20 sh -c 'exec 3>\"" + (queue / "pipe.MAI").string() + "\"; touch \"" +
                         opened.string() + "\"' &")
                            .c_str()),
            0);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the writer waits in its open

  const ToolRun run = RunTool(prefix_);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(fs::exists(opened));
  const Counts counts = CountsOf(run.out);
  EXPECT_EQ(counts.visited, 4);
  EXPECT_EQ(counts.unprocessed, 3);
  EXPECT_EQ(counts.named, 1);
  // Let the writer go.
  EXPECT_EQ(std::system(("cat '" + (queue / "pipe.MAI").string() + "' >/dev/null").c_str()), 0);
}

// The hive is read only when it is a regular file, never blocking, with
// memory bounded whatever its size.
TEST_F(LiveQueueTest, HiveThatIsNoFileOrHugeIsSurvived) {
  prefix_.AddCommandFile("one.MAI", "DomainName=one.example\n");
  const fs::path hive = prefix_.Root() / "system.reg";
  const std::string server = ServerHive("C:\\Tarnwick\\Queues");
  struct Case {
    const char* what;
    std::string arrange;  // shell commands in the prefix
    long visited;
  };
  const Case cases[] = {
      {"a FIFO", "mkfifo system.reg", 0},
      {"a directory", "mkdir system.reg", 0},
      {"a link to /dev/zero", "ln -s /dev/zero system.reg", 0},
      {"a sparse gigabyte", "truncate -s 1G system.reg", 0},
      {"a gigabyte of zeros inside the hive",
       "printf 'WINE REGISTRY Version 2\\n' > system.reg && truncate -s 1G system.reg && "
       "printf '\\n' >> system.reg && tail -n +2 server.reg >> system.reg",
       1},
  };
  WriteFile(prefix_.Root() / "server.reg", server);
  for (const Case& c : cases) {
    fs::remove_all(hive);
    ASSERT_EQ(std::system(("cd '" + prefix_.Root().string() + "' && " + c.arrange).c_str()), 0) << c.what;
    ToolOptions options;
    options.wrapper = "/usr/bin/time -f %M -o peak";
    const ToolRun run = RunTool(prefix_, options);
    EXPECT_EQ(run.exitStatus, 0) << c.what;
    EXPECT_EQ(CountsOf(run.out).visited, c.visited) << c.what;
    EXPECT_TRUE(EndsWith(run.report, "</TABLE>\n")) << c.what;
    const long peakKb = std::stol("0" + ReadFile(prefix_.Root() / "peak"));
    EXPECT_LT(peakKb, 150 * 1024) << c.what;  // it was twice the hive's size
  }
  fs::remove_all(hive);
}

// A destination per message can exhaust the process (a 32-bit build has
// 2 GB). What was counted until then is shown, and the run ends normally.
TEST_F(LiveQueueTest, MemoryThatRunsOutEndsTheCountingNotTheRun) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit allows";
#endif
  // About 400 bytes per destination once counted: 60,000 of them need some
  // 24 MB, twice what the limit leaves after the tool's own 8 MB or so.
  const std::string padding(240, 'p');
  for (int i = 0; i < 60000; ++i)
    prefix_.AddCommandFile("m" + std::to_string(i) + ".MAI",
                           "DomainName=" + padding + std::to_string(i) + ".example\n");
  ToolOptions options;
  options.setup = "ulimit -v 20480;";
  const ToolRun run = RunTool(prefix_, options);

  const Counts counts = CountsOf(run.out);
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.err, "Memory Error: The counts are incomplete because memory ran out\n");
  EXPECT_GT(counts.visited, 0);
  EXPECT_LT(counts.visited, 60000);
  EXPECT_EQ(counts.named, counts.visited);  // every message counted is shown
  EXPECT_TRUE(EndsWith(run.report, "</TABLE>\n"));
  EXPECT_NE(run.browserCalls, "");

  // twqueuestat writes what it counted and says it is not the whole queue:
  // a failing status, and a check that cannot say OK.
  options.stat = true;
  const struct {
    const char* arguments;
    int exitStatus;
    const char* start;
  } stats[] = {
      {"--critical 100000", 3, "QUEUE UNKNOWN - memory ran out after "},
      {"--format json", 1, "{\"queue\":"},
      {"--format csv", 1, "destination,count,"},
      {"", 1, "                     messages by minutes waited\ncount  oldest"},
      {"--domain '*'", 1, "filters: domain *: "},
      {"--list", 1, "path\tdestination\t"},
  };
  for (const auto& c : stats) {
    options.arguments = c.arguments;
    const ToolRun stat = RunTool(prefix_, options);
    EXPECT_EQ(stat.exitStatus, c.exitStatus) << c.arguments << stat.err;
    EXPECT_EQ(stat.out.rfind(c.start, 0), 0u) << c.arguments << stat.out.substr(0, 200);
    EXPECT_NE(stat.err.find("memory ran out"), std::string::npos) << c.arguments;
  }
  // One count of the files read: the words, the performance data and the
  // JSON name the same number.
  options.arguments = "--critical 100000";
  const ToolRun check = RunTool(prefix_, options);
  std::smatch numbers;
  ASSERT_TRUE(std::regex_search(
      check.out, numbers, std::regex("memory ran out after ([0-9]+) command files.*messages=([0-9]+);")))
      << check.out;
  EXPECT_EQ(numbers[1], numbers[2]) << check.out;
  options.arguments = "--format json";
  const nlohmann::json doc = nlohmann::json::parse(RunTool(prefix_, options).out);
  EXPECT_EQ(doc["filters"]["messages_seen"], doc["totals"]["count"]);
}

}  // namespace
