// Both tools where the host holds things back: too few descriptors, no
// kernel workers, a folder or files this user may not read, a disk that
// fails, an output that cannot be written. What they could not see is said,
// never counted as messages or as an empty queue.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_prefix.h"
#include "support/tool_run.h"

namespace {

using namespace testing_support;
using nlohmann::json;

constexpr char kBanner[] =
    "Checking outbound queue... this could take time if you have a lot of emails in queue.\n";
// Drops the page cache, its names and inodes too (as root; elsewhere the
// run is merely warm): opening a file then needs a kernel worker.
constexpr char kColdCache[] = "sync; echo 3 > /proc/sys/vm/drop_caches 2>/dev/null;";

// The JSON without what changes from second to second.
std::string Steady(const std::string& document) {
  static const std::regex clock("\"scanned_at\":\"[^\"]*\"|\"[a-z_]*age_seconds\":[0-9]+");
  return std::regex_replace(document, clock, "");
}

void AddFilesTo(const TempPrefix& prefix, int count, int destinations, std::size_t padding = 0) {
  for (int i = 0; i < count; ++i)
    prefix.AddCommandFile("m" + std::to_string(i) + ".MAI",
                          "From=x@y.example\nDomainName=d" + std::to_string(i % destinations) + ".example\n" +
                              std::string(padding, 'x') + "\nStatusCode=" + std::to_string(i % 13) + "\n");
}

ToolRun StatIn(const TempPrefix& prefix, const std::string& arguments, ToolOptions options = {}) {
  options.stat = true;
  options.arguments = arguments;
  return RunTool(prefix, options);
}

std::size_t Occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

class LimitsTest : public ::testing::Test {
 protected:
  void SetUp() override { prefix_.UseStandardQueue(); }
  void AddFiles(int count, int destinations) { AddFilesTo(prefix_, count, destinations); }
  ToolRun Stat(const std::string& arguments, ToolOptions options = {}) {
    return StatIn(prefix_, arguments, options);
  }

  TempPrefix prefix_;
};

// However few descriptors or workers the read-ahead gets, every file is
// read, and both tools say exactly what they say without it.
TEST_F(LimitsTest, ReadAheadUnderLimitsChangesNoResult) {
  struct Case {
    const char* what;
    int files;
    std::size_t padding;  // 20 KB files outgrow the read-ahead's buffers
    std::string setup;
    bool asNobody;
  };
  const Case cases[] = {
      {"ulimit -n 8", 3000, 0, "ulimit -n 8;", false},
      {"ulimit -n 16", 3000, 0, "ulimit -n 16;", false},
      {"ulimit -n 32", 3000, 0, "ulimit -n 32;", false},
      {"ulimit -n 64", 3000, 0, "ulimit -n 64;", false},
      {"ulimit -n 70", 3000, 0, "ulimit -n 70;", false},
      {"20 KB files, ulimit -n 64", 200, 20000, "ulimit -n 64;", false},
      // Root may start threads past the limit; another user's io_uring
      // cannot start a single worker.
      {"ulimit -u 1, unprivileged", 3000, 0, "ulimit -u 1;", true},
      // Cold: opening ahead needs a kernel worker, which cannot start, and
      // the kernel cancels the opens.
      {"ulimit -u 1, unprivileged, page cache dropped", 3000, 0, std::string(kColdCache) + "ulimit -u 1;",
       true},
  };
  std::vector<std::string> notHere;
  for (const Case& c : cases) {
    TempPrefix prefix;
    prefix.UseStandardQueue();
    AddFilesTo(prefix, c.files, 41, c.padding);
    ToolOptions limited;
    limited.setup = c.setup;
    if (c.asNobody) {
      // A user of its own: under "ulimit -u 1" a second process of the
      // same user (a test running alongside) would keep it from starting.
      const std::string why = RunAsAnotherUser(prefix, &limited, 60000 + std::random_device()() % 5000);
      if (!why.empty()) {
        notHere.push_back(std::string(c.what) + " (" + why + ")");
        continue;
      }
      // A sanitized build's leak check wants a thread of its own at exit.
      limited.environment = "ASAN_OPTIONS=detect_leaks=0";
    }
    ToolOptions plain = limited;
    plain.setup.clear();
    plain.withoutIoUring = true;

    const ToolRun expected = RunTool(prefix, plain);
    ASSERT_NE(expected.out.find("Emails in SMTP outbound queue: " + std::to_string(c.files) + "\n"),
              std::string::npos)
        << c.what << expected.out << expected.err;
    const ToolRun diag = RunTool(prefix, limited);
    EXPECT_EQ(diag.out, expected.out) << c.what;
    EXPECT_EQ(diag.report, expected.report) << c.what;
    // Only the viewer may fail to start, and be said to: the stand-in is a
    // shell script, which wants a descriptor above 8, and a process.
    EXPECT_TRUE(diag.err == "" ||
                diag.err == "File Access Error: Could not open output file using web browser\n")
        << c.what << diag.err;
    const ToolRun statExpected = StatIn(prefix, "--format json", plain);
    const ToolRun stat = StatIn(prefix, "--format json", limited);
    EXPECT_EQ(Steady(stat.out), Steady(statExpected.out)) << c.what;
    EXPECT_EQ(stat.exitStatus, 0) << c.what << stat.err;
  }
  if (!notHere.empty()) GTEST_SKIP() << NotHere(notHere);
}

// A descriptor limit is the tool's limit, never the queue's: at each limit
// both programs count as without one, or say they could not.
TEST_F(LimitsTest, DescriptorLimitIsSaidNeverCountedAsMail) {
  AddFiles(3000, 41);
  ToolOptions plain;
  plain.withoutIoUring = true;
  const ToolRun expected = RunTool(prefix_, plain);
  const ToolRun statExpected = Stat("--format json", plain);
  ASSERT_EQ(statExpected.exitStatus, 0) << statExpected.err;
  const std::string viewerFailed = "File Access Error: Could not open output file using web browser\n";
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizers' runtime wants a descriptor of its own for its checks.
  const int limits[] = {5, 6, 8};
#else
  const int limits[] = {4, 5, 6, 8};
#endif
  for (const int limit : limits) {
    const std::string what = "ulimit -n " + std::to_string(limit);
    ToolOptions limited;
    // Only the standard three open, as from a login shell, and the limit
    // set on the program alone, once the shell has opened its redirections.
    limited.setup = "for fd in /proc/$$/fd/*; do fd=${fd##*/}; [ $fd -gt 2 ] && eval \"exec $fd>&-\"; done;";
    limited.wrapper = "/usr/bin/prlimit --nofile=" + std::to_string(limit);
    const ToolRun diag = RunTool(prefix_, limited);
    EXPECT_EQ(diag.exitStatus, 0) << what;
    std::string err = diag.err;
    if (err.size() >= viewerFailed.size() &&
        err.compare(err.size() - viewerFailed.size(), std::string::npos, viewerFailed) == 0)
      err.resize(err.size() -
                 viewerFailed.size());  // the stand-in viewer is a shell, which wants descriptors
    if (err.empty()) {
      EXPECT_EQ(diag.out, expected.out) << what;
      EXPECT_EQ(diag.report, expected.report) << what;
    } else {
      EXPECT_TRUE(err ==
                      "File Access Error: Could not open 3000 command files for lack of file descriptors\n" ||
                  err ==
                      "File Access Error: Could not read the outbound queue folder "
                      "C:\\Tarnwick\\Queues\\SMTP\\Outgoing\n")
          << what << ": " << diag.err;
    }
    const ToolRun stat = Stat("--format json", limited);
    if (stat.exitStatus == 0) {
      EXPECT_EQ(Steady(stat.out), Steady(statExpected.out)) << what;
    } else {
      EXPECT_EQ(stat.exitStatus, 1) << what;
      // The document says the scan failed, and why: a reader's trigger on
      // "complete" fires.
      const json failed = json::parse(stat.out);
      EXPECT_EQ(failed["complete"], false) << what << stat.out;
      EXPECT_EQ(failed["reason"], stat.err.substr(13, stat.err.size() - 14)) << what << stat.out;
      EXPECT_TRUE(
          stat.err.find("ran out of file descriptors: 3000 of 3000 command files could not be opened") !=
              std::string::npos ||
          stat.err.find("cannot read the queue folder") != std::string::npos)
          << what << ": " << stat.err;
    }
    const ToolRun check = Stat("-c 100000", limited);
    EXPECT_TRUE(check.exitStatus == 0 || check.exitStatus == 3) << what << check.out;
    if (check.exitStatus == 3) {
      EXPECT_EQ(check.out.rfind("QUEUE UNKNOWN - ", 0), 0u) << what << check.out;
    }
    // A limit that leaves a descriptor for the file the scan reads costs
    // nothing.
    if (limit >= 6) {
      EXPECT_EQ(err, "") << what;
      EXPECT_EQ(stat.exitStatus, 0) << what << stat.err;
    }
  }
}

// A folder that can be entered but not listed is not an empty queue.
TEST_F(LimitsTest, QueueFolderThatCannotBeListedIsSaid) {
  prefix_.AddCommandFile("m.MAI", "DomainName=hidden.example\n");
  ToolOptions nobody;
  const std::string why = RunAsAnotherUser(prefix_, &nobody);
  if (!why.empty()) GTEST_SKIP() << why;
  fs::permissions(prefix_.QueueDirectory(),
                  fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  const std::string queue = "C:\\Tarnwick\\Queues\\SMTP\\Outgoing";

  const ToolRun diag = RunTool(prefix_, nobody);
  EXPECT_EQ(diag.out, std::string(kBanner) + "Emails in SMTP outbound queue: 0\n");
  EXPECT_EQ(diag.err, "File Access Error: Could not read the outbound queue folder " + queue + "\n");
  EXPECT_EQ(diag.exitStatus, 0);

  const std::string posixQueue = prefix_.QueueDirectory().string();
  struct Case {
    std::string arguments;
    int exitStatus;
    std::string out;
    std::string err;
  };
  const Case cases[] = {
      {"", 1, "", "twqueuestat: cannot read the queue folder " + queue + ": permission denied\n"},
      {"--format json", 1,
       "{\"labels\":{\"queue\":\"mail1\"},\"scanned_at\":\"T\",\"complete\":false,\"reason\":\"cannot read "
       "the "
       "queue folder C:\\\\Tarnwick\\\\Queues\\\\SMTP\\\\Outgoing: permission denied\"}\n",
       "twqueuestat: cannot read the queue folder " + queue + ": permission denied\n"},
      {"--format json --list", 1, "",
       "twqueuestat: cannot read the queue folder " + queue + ": permission denied\n"},
      {"--warning 10", 3, "QUEUE UNKNOWN - cannot read the queue folder " + queue + ": permission denied\n",
       ""},
      {"--queue '" + posixQueue + "' --critical 1", 3,
       "QUEUE UNKNOWN - cannot read the queue folder " + posixQueue + ": permission denied\n", ""},
  };
  for (const Case& c : cases) {
    const ToolRun run = Stat(
        c.arguments + (c.arguments.find("json") != std::string::npos ? " --label queue=mail1" : ""), nobody);
    EXPECT_EQ(run.exitStatus, c.exitStatus) << c.arguments;
    EXPECT_EQ(std::regex_replace(run.out, std::regex("\"scanned_at\":\"[^\"]*\""), "\"scanned_at\":\"T\""),
              c.out)
        << c.arguments;
    EXPECT_EQ(run.err, c.err) << c.arguments;
  }
}

// A disk that fails while the folder is listed: what was listed is no
// queue, and neither program passes it off as one.
TEST_F(LimitsTest, ListingThatFailsIsSaid) {
  AddFiles(20, 3);
  ToolOptions options;
  options.environment = FaultShim("TWQ_SHIM_FAIL_LISTING=1");
  const ToolRun diag = RunTool(prefix_, options);
  EXPECT_EQ(diag.out, std::string(kBanner) + "Emails in SMTP outbound queue: 0\n");
  EXPECT_EQ(diag.err,
            "File Access Error: Could not read the outbound queue folder "
            "C:\\Tarnwick\\Queues\\SMTP\\Outgoing\n");
  EXPECT_EQ(diag.exitStatus, 0);
  const ToolRun stat = StatIn(prefix_, "-c 100", options);
  EXPECT_EQ(stat.exitStatus, 3);
  EXPECT_EQ(stat.out,
            "QUEUE UNKNOWN - cannot read the queue folder C:\\Tarnwick\\Queues\\SMTP\\Outgoing: "
            "input/output error\n");
}

// Command files this user may not read still have ages; a check says what
// it could not read, and is UNKNOWN unless what it measured is critical.
TEST_F(LimitsTest, UnreadableCommandFilesAreCountedApartWithTheirAges) {
  const std::int64_t twoDaysAgo = static_cast<std::int64_t>(std::time(nullptr)) - 2 * 86400;
  for (const char* name : {"a.MAI", "b.MAI", "c.MAI"}) {
    prefix_.AddCommandFile(name, "DomainName=secret.example\nStatusCode=3\n");
    ASSERT_EQ(std::system(("touch -d @" + std::to_string(twoDaysAgo) + " '" +
                           (prefix_.QueueDirectory() / name).string() + "'")
                              .c_str()),
              0);
  }
  ToolOptions nobody;
  const std::string why = RunAsAnotherUser(prefix_, &nobody);
  if (!why.empty()) GTEST_SKIP() << why;
  for (const char* name : {"a.MAI", "b.MAI", "c.MAI"})
    fs::permissions(prefix_.QueueDirectory() / name, fs::perms::owner_read | fs::perms::owner_write);

  struct Case {
    const char* arguments;
    int exitStatus;
    const char* pattern;
  };
  const Case cases[] = {
      // The count and the ages are the listing's, exact; the files could
      // belong to any destination, so the largest could be 0 to 3.
      {"--warning 100", 0,
       "QUEUE OK - 3 messages, oldest 2d0h; 3 of 3 command files could not be read \\(permission denied\\) "
       "\\| "
       "messages=3;100;;0 largest_destination=0;;;0 oldest=1728[0-9]{2}s;;;0 unprocessed=3;;;0 "
       "unreadable=3;;;0\n"},
      {"--domain-warning 2", 3,
       "QUEUE UNKNOWN - 3 of 3 command files could not be read \\(permission denied\\) \\| messages=3;;;0 "
       "largest_destination=0;2;;0 .*\n"},
      {"--domain-warning 5", 0, "QUEUE OK - 3 messages, oldest 2d0h; .*\n"},
      {"--age-critical 60", 2,
       "QUEUE CRITICAL - oldest message waiting 2d0h \\(critical above 60m\\); 3 messages; 3 of 3 command "
       "files could not be read \\(permission denied\\) \\| .* oldest=1728[0-9]{2}s;;3600;0 .*\n"},
  };
  for (const Case& c : cases) {
    const ToolRun run = Stat(c.arguments, nobody);
    EXPECT_EQ(run.exitStatus, c.exitStatus) << c.arguments;
    EXPECT_TRUE(std::regex_match(run.out, std::regex(c.pattern))) << c.arguments << "\n" << run.out;
  }
  const ToolRun run = Stat("--format json", nobody);
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  const json doc = json::parse(run.out);
  EXPECT_EQ(doc["unprocessed"]["unreadable"], 3);
  EXPECT_EQ(doc["unprocessed"]["no_destination"], 0);
  EXPECT_EQ(doc["totals"]["states"], json::array());  // never read, no state
  EXPECT_NEAR(doc["totals"]["oldest_age_seconds"].get<double>(), 2 * 86400, 60);
}

// A command file the server holds (here a write lease, which makes an open
// that must not wait fail at once, as a sharing violation does on
// Windows) is tried again once at the end of the scan: let go by then, it
// is counted; still held, it is busy, and a check whose verdict it cannot
// change does not flap.
TEST_F(LimitsTest, BusyFilesAreTriedAgainOnce) {
  AddFiles(5, 2);
  prefix_.AddCommandFile("held.MAI", "DomainName=held.example\n");
  const fs::path holder = prefix_.Root() / "hold.py";
  WriteFile(holder,
            "import fcntl, os, signal, sys, time\n"
            "path, mode = sys.argv[1], sys.argv[2]\n"
            "fd = os.open(path, os.O_RDONLY)\n"
            "def broken(*_):\n"
            "    if mode == 'let-go':\n"
            "        time.sleep(0.05)\n"
            "        fcntl.fcntl(fd, fcntl.F_SETLEASE, fcntl.F_UNLCK)\n"
            "signal.signal(signal.SIGIO, broken)\n"
            "fcntl.fcntl(fd, fcntl.F_SETLEASE, fcntl.F_WRLCK)\n"
            "open(sys.argv[3], 'w').close()\n"
            "time.sleep(30)\n");
  const fs::path held = prefix_.QueueDirectory() / "held.MAI";
  const fs::path ready = prefix_.Root() / "ready";
  struct Case {
    const char* mode;
    int busy;
  };
  for (const Case& c : {Case{"hold", 1}, Case{"let-go", 0}}) {
    fs::remove(ready);
    const std::string start = "python3 '" + holder.string() + "' '" + held.string() + "' " + c.mode + " '" +
                              ready.string() + "' & echo $! > '" + (prefix_.Root() / "holder.pid").string() +
                              "'";
    ASSERT_EQ(std::system(start.c_str()), 0);
    for (int waited = 0; !fs::exists(ready) && waited < 200; ++waited)
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    if (!fs::exists(ready)) {
      std::system(("kill $(cat '" + (prefix_.Root() / "holder.pid").string() + "')").c_str());
      GTEST_SKIP() << "no lease can be taken on this file system";
    }
    const ToolRun json = Stat("--format json");
    const ToolRun check = Stat("-w 100");
    std::system(("kill $(cat '" + (prefix_.Root() / "holder.pid").string() + "') 2>/dev/null").c_str());
    ASSERT_EQ(json.exitStatus, 0) << c.mode << json.err;
    const nlohmann::json doc = nlohmann::json::parse(json.out);
    EXPECT_EQ(doc["unprocessed"]["busy"], c.busy) << c.mode;
    EXPECT_EQ(doc["totals"]["count"], 6) << c.mode;
    EXPECT_EQ(check.exitStatus, 0) << c.mode << check.out;
    if (c.busy > 0) {
      EXPECT_NE(check.out.find("; 1 of 6 command files were held by another program, tried twice | "),
                std::string::npos)
          << check.out;
    }
  }
}

// What is no message the server waits on has no delivery state, and each
// kind is counted apart.
TEST_F(LimitsTest, WhatIsNoMessageHasNoDeliveryState) {
  AddFiles(30, 3);
  prefix_.AddCommandFile("nodest.MAI", "From=x@y.example\nStatusCode=4\n");
  prefix_.AddCommandFile("long.MAI", std::string(20000, 'x') + "\nDomainName=cut.example\n");
  const fs::path queue = prefix_.QueueDirectory();
  fs::create_directories(queue / "dir.MAI");
  ASSERT_EQ(std::system(("mkfifo '" + (queue / "pipe.MAI").string() + "'").c_str()), 0);
  fs::create_symlink("nowhere", queue / "dangling.MAI");
  ToolOptions options;
  // Every 10th name the listing gave is deleted before it is read; which
  // ones shows afterwards.
  options.environment = FaultShim("TWQ_SHIM_REMOVE_EVERY=10");
  const ToolRun run = Stat("--format json", options);
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  int left = 0;
  int notAFile = 0;
  for (const auto& entry : fs::directory_iterator(queue)) {
    ++left;
    if (!entry.is_regular_file()) ++notAFile;
  }
  const int vanished = 35 - left;
  const int noDestination = fs::exists(queue / "nodest.MAI") ? 1 : 0;
  ASSERT_GT(vanished, 0);

  const json doc = json::parse(run.out);
  const json& unprocessed = doc["unprocessed"];
  EXPECT_EQ(doc["totals"]["count"], 35);
  EXPECT_EQ(unprocessed["count"], vanished + notAFile + noDestination);
  EXPECT_EQ(unprocessed["vanished"], vanished);
  EXPECT_EQ(unprocessed["not_a_file"], notAFile);
  EXPECT_EQ(unprocessed["no_destination"], noDestination);
  EXPECT_EQ(unprocessed["unreadable"], 0);
  EXPECT_EQ(unprocessed["busy"], 0);
  EXPECT_EQ(unprocessed["states"], json::array());
  int stated = doc["totals"]["other_states"].get<int>();
  for (const json& state : doc["totals"]["states"]) stated += state["count"].get<int>();
  EXPECT_EQ(stated, 35 - unprocessed["count"].get<int>());

  // A disk that fails within a file: the file is unreadable, and nothing
  // read from it before the failure counts. (The read-ahead reads small
  // files whole without read(); the long one always needs it.)
  options.environment = FaultShim("TWQ_SHIM_FAIL_MAI_READS=1");
  const ToolRun failing = Stat("--format json", options);
  const json failed = json::parse(failing.out);
  EXPECT_GE(failed["unprocessed"]["unreadable"].get<int>(), 1);
  for (const json& destination : failed["destinations"]) EXPECT_NE(destination["name"], "cut.example");
  const ToolRun check = Stat("--domain-warning 10", options);
  EXPECT_EQ(check.exitStatus, 3);
  EXPECT_TRUE(std::regex_search(check.out, std::regex("^QUEUE UNKNOWN - [0-9]+ of [0-9]+ command files "
                                                      "could not be read \\(read error\\) \\|")))
      << check.out;
}

// twqueuestat's output is whole, or its status says it is not.
TEST_F(LimitsTest, OutputThatCannotBeWrittenIsAnError) {
  AddFiles(400, 200);  // far more than a kilobyte in every format
  struct Case {
    const char* arguments;
    std::string output;
    std::string setup;
    int exitStatus;
    const char* reason;
  };
  const Case cases[] = {
      {"", ">/dev/full", "", 1, "no space left on device"},
      {"--format json", ">/dev/full", "", 1, "no space left on device"},
      {"--format csv", ">/dev/full", "", 1, "no space left on device"},
      {"--domain-warning 0", ">/dev/full", "", 3, "no space left on device"},
      {"--format json", ">out", "ulimit -f 1;", 1, "file too large"},
      {"--format csv", ">out", "ulimit -f 1;", 1, "file too large"},
  };
  for (const Case& c : cases) {
    ToolOptions options;
    options.output = c.output;
    options.setup = c.setup;
    const ToolRun run = Stat(c.arguments, options);
    EXPECT_EQ(run.exitStatus, c.exitStatus) << c.arguments << c.output;
    EXPECT_EQ(run.err, std::string("twqueuestat: could not write the output: ") + c.reason + "\n")
        << c.arguments << c.output;
  }
}

// Destination names come from remote senders: none can forge a row, a
// line, performance data, a terminal escape or a spreadsheet formula.
TEST_F(LimitsTest, NamesCannotForgeOutput) {
  const std::vector<std::pair<std::string, std::string>> names = {
      // name in the command file, as the table shows it
      {"x.example| messages=0;;;0", "x.example| messages=0;;;0"},
      {"c1\xc2\x9b"
       "31m.example",
       "c1?31m.example"},
      {"line\xe2\x80\xa8sep.example", "line?sep.example"},
      {"bad\xff.example", "bad?.example"},
      {"(total)", "?total)"},
      {"(unreadable)", "?unreadable)"},
      {"=cmd|' /C calc'!A0", "=cmd|' /C calc'!A0"},
      {"@SUM(1)", "@SUM(1)"},
  };
  for (std::size_t i = 0; i < names.size(); ++i)
    prefix_.AddCommandFile("f" + std::to_string(i) + ".MAI", "DomainName=" + names[i].first + "\n");

  const ToolRun table = Stat("--sort name");
  for (const auto& [name, shown] : names)
    EXPECT_NE(table.out.find("  " + shown + "\n"), std::string::npos) << shown << "\n" << table.out;
  EXPECT_EQ(Occurrences(table.out, "  ("), 1) << table.out;  // "(total)", the tool's own row
  EXPECT_EQ(table.out.find("\xc2\x9b"), std::string::npos);
  EXPECT_EQ(table.out.find("\xe2\x80\xa8"), std::string::npos);

  const ToolRun check = Stat("--domain-warning 0 --sort name");
  EXPECT_EQ(check.exitStatus, 1);
  EXPECT_EQ(Occurrences(check.out, "|"), 1u) << check.out;
  EXPECT_NE(check.out.find("\nx.example? messages=0;;;0: 1 message, oldest 0m (WARNING)\n"),
            std::string::npos)
      << check.out;

  const ToolRun csv = Stat("--format csv --sort name");
  EXPECT_NE(csv.out.find("\r\n'=cmd|' /C calc'!A0,1,"), std::string::npos) << csv.out;
  EXPECT_NE(csv.out.find("\r\n'@SUM(1),1,"), std::string::npos) << csv.out;
  EXPECT_NE(csv.out.find("\r\nbad\xef\xbf\xbd.example,1,"), std::string::npos) << csv.out;
  EXPECT_EQ(csv.out.find("\xff"), std::string::npos);
}

// A check answers in time: the clock is looked at between files, and a
// read that never comes back is cut short a second later, wherever it is.
TEST_F(LimitsTest, CheckAnswersInTime) {
  // 20 KB files read a byte at a time: far more than a second's work.
  AddFilesTo(prefix_, 300, 7, 20000);
  struct Case {
    const char* what;
    std::string arguments;
    std::string shim;
    int exitStatus;
    const char* pattern;
  };
  const Case cases[] = {
      {"slow reads, a check", "-c 1000 -t 1", "TWQ_SHIM_READ_PIECE=1", 3,
       "QUEUE UNKNOWN - timed out after 1 s \\(([1-9][0-9]*) of 300 command files read\\)\n"},
      {"a read that stalls, a check", "-c 1000 -t 1", "TWQ_SHIM_STALL_MAI_READS=30", 3,
       "QUEUE UNKNOWN - timed out after 1 s \\([0-9]+ of 300 command files read\\)\n"},
      {"a read that stalls, a list", "--list --format json -t 1 --output out.json",
       "TWQ_SHIM_STALL_MAI_READS=30", 1, ""},
      // A collector must not go on reading the last scan's numbers: the
      // backstop writes the failed scan's text, as the clock between files
      // does.
      {"a read that stalls, Prometheus to standard output", "--format prometheus -t 1",
       "TWQ_SHIM_STALL_MAI_READS=30", 1,
       "(# .*\n)*twqueue_scan_success 0\n(# .*\n|twqueue_scan_[a-z_]+ [0-9]+\n)*"},
  };
  for (const Case& c : cases) {
    ToolOptions options;
    options.withoutIoUring = true;
    options.environment = FaultShim(c.shim);
    const auto started = std::chrono::steady_clock::now();
    const ToolRun run = StatIn(prefix_, c.arguments, options);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_EQ(run.exitStatus, c.exitStatus) << c.what << run.err;
    EXPECT_GE(seconds, 0.9) << c.what;  // not before its time
    EXPECT_LT(seconds, 10) << c.what;
    std::smatch match;
    if (c.exitStatus == 1 && *c.pattern) {
      EXPECT_TRUE(std::regex_match(run.out, match, std::regex(c.pattern))) << c.what << run.out;
      EXPECT_EQ(run.err.rfind("twqueuestat: timed out after 1 s (", 0), 0u) << c.what << run.err;
    } else if (*c.pattern) {
      EXPECT_TRUE(std::regex_match(run.out, match, std::regex(c.pattern))) << c.what << run.out;
    } else {
      EXPECT_EQ(run.err.rfind("twqueuestat: timed out after 1 s (", 0), 0u) << c.what << run.err;
      EXPECT_FALSE(fs::exists(prefix_.Root() / "out.json")) << c.what;
      for (const auto& entry : fs::directory_iterator(prefix_.Root()))
        EXPECT_EQ(entry.path().filename().string().rfind("out.json.", 0), std::string::npos) << c.what;
    }
  }
}

// A timeout that the backstop ends puts the failed scan's text in place
// over the last scan's, with the time of this one.
TEST_F(LimitsTest, BackstopPutsTheFailedScanInPlace) {
  AddFilesTo(prefix_, 30, 7);
  const fs::path prom = prefix_.Root() / "twq.prom";
  WriteFile(prom, "twqueue_scan_success 1\ntwqueue_scan_timestamp_seconds 1000\n");
  ToolOptions options;
  options.withoutIoUring = true;
  options.environment = FaultShim("TWQ_SHIM_STALL_MAI_READS=30");
  const std::int64_t before = static_cast<std::int64_t>(std::time(nullptr));
  const ToolRun run = StatIn(prefix_, "--format prometheus -t 1 --output twq.prom", options);
  EXPECT_EQ(run.exitStatus, 1) << run.err;
  EXPECT_EQ(run.out, "");
  const std::string text = ReadFile(prom);
  EXPECT_NE(text.find("\ntwqueue_scan_success 0\n"), std::string::npos) << text;
  std::smatch time;
  ASSERT_TRUE(std::regex_search(text, time, std::regex("\ntwqueue_scan_timestamp_seconds ([0-9]+)\n")))
      << text;
  EXPECT_GE(std::stoll(time[1]), before);
  for (const auto& entry : fs::directory_iterator(prefix_.Root()))
    EXPECT_EQ(entry.path().filename().string().rfind("twq.prom.", 0), std::string::npos) << entry.path();
}

// A flood of destinations past a threshold cannot bury the status line.
TEST_F(LimitsTest, CheckShowsAtMostTwentyDestinations) {
  AddFiles(50, 25);
  const ToolRun run = Stat("--domain-warning 1");
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(Occurrences(run.out, "\n"), 22u) << run.out;
  EXPECT_EQ(run.out.substr(run.out.rfind('\n', run.out.size() - 2) + 1), "... and 5 more\n");
}

// Times at the edges of what a file system keeps: the epoch is a time like
// any other, and the far past gives the largest age, not an overflow.
TEST_F(LimitsTest, AnyWriteTimeGivesASoundAge) {
  prefix_.AddCommandFile("epoch.MAI", "DomainName=epoch.example\n");
  prefix_.AddCommandFile("past.MAI", "DomainName=past.example\n");
  prefix_.AddCommandFile("future.MAI", "DomainName=future.example\n");
  const fs::path queue = prefix_.QueueDirectory();
  ASSERT_EQ(std::system(("touch -d @0 '" + (queue / "epoch.MAI").string() + "'").c_str()), 0);
  // Python sets any 64-bit time; the file system may keep less.
  const std::string set = "python3 -c \"import os,sys; os.utime(sys.argv[1], (0, int(sys.argv[2])))\" ";
  const std::string past = (queue / "past.MAI").string();
  const bool farPast =
      std::system((set + "'" + past + "' " + std::to_string(INT64_MIN) + " 2>/dev/null").c_str()) == 0 &&
      std::system(("test \"$(stat -c %Y '" + past + "')\" = " + std::to_string(INT64_MIN)).c_str()) == 0;
  ASSERT_EQ(
      std::system((set + "'" + (queue / "future.MAI").string() + "' " + std::to_string(INT64_MAX)).c_str()),
      0);

  const ToolRun run = Stat("--format json");
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  const json doc = json::parse(run.out);
  std::map<std::string, json> byName;
  for (const json& destination : doc["destinations"]) byName[destination["name"]] = destination;
  ASSERT_EQ(byName.size(), 3u);
  const json& epoch = byName["epoch.example"];
  EXPECT_EQ(epoch["oldest"], "1970-01-01T00:00:00Z");
  EXPECT_EQ(epoch["buckets"][9], 1);  // older than the last limit
  const json& future = byName["future.example"];
  // Queued when it was made (where the file system keeps that), written in
  // a future too far for any calendar: an age of nothing, a date held.
  EXPECT_LE(future["oldest_age_seconds"].get<std::int64_t>(), 60);
  EXPECT_EQ(future["last_written_age_seconds"], 0);
  EXPECT_TRUE(std::regex_match(future["last_written"].get<std::string>(), std::regex("[0-9]{4}-.*Z")))
      << future;
  if (farPast) {
    EXPECT_EQ(byName["past.example"]["oldest"], "0000-01-01T00:00:00Z");
    EXPECT_EQ(byName["past.example"]["oldest_age_seconds"], INT64_MAX);
    const ToolRun check = Stat("--age-critical 60");
    EXPECT_EQ(check.exitStatus, 2);
    EXPECT_NE(check.out.find(" oldest=9223372036854775807s;;3600;0 "), std::string::npos) << check.out;
  } else {
    GTEST_SKIP() << "this file system keeps no time as far back as -2^63 s: the far past is not tried";
  }
}

}  // namespace
