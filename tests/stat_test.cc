// twqueuestat run as a program on temporary prefixes and folders, with
// command files whose last-write times are set, so that ages, buckets and
// timestamps are known.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/stat_fixture.h"
#include "support/temp_prefix.h"
#include "support/tool_run.h"

namespace {

using namespace testing_support;
using nlohmann::json;

TEST_F(StatTest, TableInEachOrder) {
  // "oldest" since a message was queued, "idle" since a file was last
  // written; messages by minutes waited; why: the state most are in.
  const std::string caption = "                     messages by minutes waited\n";
  const std::string header = "count  oldest  idle  <20 <80 <320 <1280 1280+  why               destination\n";
  const std::string total = "   10    5d0h    1m    6   1    1     0     2  waiting 50%       (total)\n";
  const std::string a = "    3    3h0m    2m    1   1    1     0     0  waiting 33%       a.example\n";
  const std::string b = "    2    5d0h  4d0h    0   0    0     0     2  no smarthost 50%  B.example\n";
  const std::string c = "    4      6m    6m    4   0    0     0     0  waiting           c.example\n";
  const std::string u = "    1      1m    1m    1   0    0     0     0  -                 (no destination)\n";
  struct Case {
    const char* arguments;
    std::string table;
  };
  const Case cases[] = {
      {"", caption + header + total + c + a + b + u},
      {"--sort oldest", caption + header + total + b + a + c + u},
      // --top N keeps the N largest and the N that have waited longest:
      // c.example has the most messages, B.example the oldest.
      {"--sort name --top 2", caption + header + total + a + b + c + u},
      {"--sort name --top 1",
       caption + header + total + b + c + u +
           "    3    3h0m    2m    1   1    1     0     0  waiting 33%       (1 more destination)\n"},
      // Without B.example the reasons take less room.
      {"--top 0", caption +
                      "count  oldest  idle  <20 <80 <320 <1280 1280+  why          destination\n"
                      "   10    5d0h    1m    6   1    1     0     2  waiting 50%  (total)\n"
                      "    1      1m    1m    1   0    0     0     0  -            (no destination)\n"
                      "    9    5d0h    2m    5   1    1     0     2  waiting 55%  (3 more destinations)\n"},
      {"--states",
       "                     messages by delivery state (status code)\n"
       "count  oldest  idle  0 1 2 3 4 5 6 7 8 9 10 other  why               destination\n"
       "   10    5d0h    1m  5 0 0 1 1 0 0 0 0 0  1     1  waiting 50%       (total)\n"
       "    4      6m    6m  4 0 0 0 0 0 0 0 0 0  0     0  waiting           c.example\n"
       "    3    3h0m    2m  1 0 0 1 1 0 0 0 0 0  0     0  waiting 33%       a.example\n"
       "    2    5d0h  4d0h  0 0 0 0 0 0 0 0 0 0  1     1  no smarthost 50%  B.example\n"
       "    1      1m    1m  0 0 0 0 0 0 0 0 0 0  0     0  -                 (no destination)\n"},
  };
  for (const Case& test : cases) {
    const ToolRun run = Stat(test.arguments);
    EXPECT_EQ(run.out, test.table) << test.arguments;
    EXPECT_EQ(run.err, "") << test.arguments;
    EXPECT_EQ(run.exitStatus, 0) << test.arguments;
    EXPECT_FALSE(run.reportWritten) << test.arguments;
    EXPECT_EQ(run.browserCalls, "") << test.arguments;
  }
}

TEST_F(StatTest, JsonFieldByField) {
  Add("x.MAI", "DomainName=bad\xff\xfe.example\n", now_ - 10 * kDay);
  // Never opened, so it has no time: it must not pass for a file of 1970.
  fs::create_directories(prefix_.QueueDirectory() / "dir.MAI");
  const ToolRun run = Stat("--format json --sort oldest");
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  const json doc = json::parse(run.out);  // throws, and fails, on invalid JSON
  EXPECT_EQ(doc["queue"], "C:\\Tarnwick\\Queues\\SMTP\\Outgoing");
  EXPECT_TRUE(std::regex_match(doc["scanned_at"].get<std::string>(),
                               std::regex("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z")));
  EXPECT_EQ(doc["complete"], true);
  EXPECT_EQ(doc["bucket_minutes"], json({5, 10, 20, 40, 80, 160, 320, 640, 1280}));
  EXPECT_EQ(doc["totals"]["count"], 12);
  EXPECT_EQ(doc["totals"]["oldest"], Iso(now_ - 10 * kDay));
  EXPECT_EQ(doc["unprocessed"]["count"], 2);
  EXPECT_EQ(doc["unprocessed"]["not_a_file"], 1);
  EXPECT_EQ(doc["unprocessed"]["no_destination"], 1);

  const json& destinations = doc["destinations"];
  ASSERT_EQ(destinations.size(), 4u);
  // A name that is not UTF-8: replaced where it must be, exact in hex.
  EXPECT_EQ(destinations[0]["name"], "bad\xef\xbf\xbd\xef\xbf\xbd.example");
  EXPECT_EQ(destinations[0]["name_hex"], "626164fffe2e6578616d706c65");
  const json& b = destinations[1];
  EXPECT_EQ(b["name"], "B.example");
  EXPECT_FALSE(b.contains("name_hex"));
  EXPECT_EQ(b["count"], 2);
  EXPECT_EQ(b["states"], json::parse(R"([{"code": 10, "count": 1, "short": "no smarthost", )"
                                     R"("text": "Could not forward all mail )"
                                     R"((directly) to the remote server because the smarthost settings are )"
                                     R"(not configured correctly."}])"));
  EXPECT_EQ(b["other_states"], 1);
  EXPECT_EQ(b["oldest"], Iso(now_ - 5 * kDay));
  EXPECT_EQ(b["newest"], Iso(now_ - 4 * kDay));
  EXPECT_NEAR(b["oldest_age_seconds"].get<double>(), 5 * kDay, 60);
  EXPECT_NEAR(b["newest_age_seconds"].get<double>(), 4 * kDay, 60);
  EXPECT_EQ(b["buckets"], json({0, 0, 0, 0, 0, 0, 0, 0, 0, 2}));
  const json& a = destinations[2];
  EXPECT_EQ(a["name"], "a.example");  // as first seen
  EXPECT_EQ(
      a["states"][0],
      json({{"code", 0}, {"count", 1}, {"short", "waiting"}, {"text", "Message is waiting for delivery"}}));
  EXPECT_EQ(a["buckets"], json({1, 0, 0, 1, 0, 0, 1, 0, 0, 0}));
}

TEST_F(StatTest, CsvReadsBackWithACsvReader) {
  Add("q.MAI", "DomainName=we\"ird,name\n", now_ - 7 * kHour);
  Add("r.MAI", "DomainName=cr\rname\n", now_ - 7 * kHour);
  const ToolRun run = Stat("--format csv --sort name");
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  // The bytes themselves, not a lenient reader's view: a bare CR is quoted.
  EXPECT_NE(run.out.find("\r\n\"cr\rname\",1,"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\r\n\"we\"\"ird,name\",1,"), std::string::npos) << run.out;
  const auto lines = ParseCsv(run.out);
  ASSERT_EQ(lines.size(), 7u);  // header, five destinations, unprocessed
  for (const auto& fields : lines) EXPECT_EQ(fields.size(), 35u);
  EXPECT_EQ(lines[0][0], "destination");
  EXPECT_EQ(lines[0][27], "state_other");
  EXPECT_EQ(lines[0][28], "no_destination");
  EXPECT_EQ(lines[0][32], "vanished");
  EXPECT_EQ(lines[0][33], "last_written");
  EXPECT_EQ(lines[2][33], Iso(now_ - 4 * kDay));  // B.example's newest file
  EXPECT_EQ(lines[4][0], "cr\rname");
  EXPECT_EQ(lines[5][0], "we\"ird,name");
  EXPECT_EQ(lines[2][0], "B.example");
  EXPECT_EQ(lines[2][1], "2");
  EXPECT_EQ(lines[2][2], Iso(now_ - 5 * kDay));
  EXPECT_EQ(lines[2][15], "2");  // 1280 minutes or more
  EXPECT_EQ(lines[2][26], "1");  // state 10
  EXPECT_EQ(lines[2][27], "1");  // outside 0 to 10
  EXPECT_EQ(lines[6][0], "");    // the files without a destination
  EXPECT_EQ(lines[6][1], "1");
  EXPECT_EQ(lines[6][28], "1");  // a file that names none
}

TEST_F(StatTest, CheckStatusesAndPerformanceData) {
  struct Case {
    const char* arguments;
    int exitStatus;
    std::string pattern;  // the whole output, as a regular expression
  };
  const Case cases[] = {
      {"--warning 10 --critical 20", 0,
       "QUEUE OK - 10 messages, oldest 5d0h \\| messages=10;10;20;0 largest_destination=4;;;0 "
       "oldest=[0-9]+s;;;0 unprocessed=1;;;0 unreadable=0;;;0\n"},
      {"--domain-warning 3 --domain-critical 4", 1,
       "QUEUE WARNING - largest destination c\\.example: 4 messages \\(warning above 3\\); 10 messages, "
       "oldest 5d0h \\| messages=10;;;0 largest_destination=4;3;4;0 "
       "oldest=[0-9]+s;;;0 unprocessed=1;;;0 unreadable=0;;;0\nc\\.example: 4 messages, oldest 6m "
       "\\(WARNING\\)\n"},
      {"--warning 5 --critical 9", 2, "QUEUE CRITICAL - 10 messages \\(critical above 9\\) \\| .*\n"},
      {"--age-warning 60 --age-critical 10000", 1,
       "QUEUE WARNING - oldest message waiting 5d0h \\(warning above 60m\\); 10 messages \\| .* "
       "oldest=[0-9]+s;3600;600000;0 .*\na\\.example: 3 messages, oldest 3h0m "
       "\\(WARNING\\)\n"
       "B\\.example: 2 messages, oldest 5d0h \\(WARNING\\)\n"},
      {"--warning 1 --queue no-such-folder", 3, "QUEUE UNKNOWN - no queue folder at no-such-folder\n"},
      {"--critical=-1", 3,
       "QUEUE UNKNOWN - --critical: '-1' is not a threshold: its start lies above its end\n"},
      // The plugins' short options and ranges; the thresholds echoed as given.
      {"-w 5: -c @~:3", 0, "QUEUE OK - 10 messages, oldest 5d0h \\| messages=10;5:;@~:3;0 .*\n"},
      {"-W 4 -C 2:3", 2,
       "QUEUE CRITICAL - largest destination c\\.example: 4 messages \\(critical outside 2 to 3\\); 10 "
       "messages, oldest 5d0h \\| messages=10;;;0 largest_destination=4;4;2:3;0 .*\nc\\.example: 4 messages, "
       "oldest 6m \\(CRITICAL\\)\n"},
      {"-c 11:20", 2, "QUEUE CRITICAL - 10 messages \\(critical outside 11 to 20\\) \\| .*\n"},
      {"-c 11:", 2, "QUEUE CRITICAL - 10 messages \\(critical below 11\\) \\| .*\n"},
      // The queue's oldest is days old; one destination's is inside the range.
      {"--age-critical @1:10", 0,
       "QUEUE OK - .* oldest=[0-9]+s;;@60:600;0 .*\nc\\.example: 4 messages, oldest 6m \\(CRITICAL\\)\n"},
      {"-c 100 --perfdata-destinations 2", 0,
       "QUEUE OK - .* unreadable=0;;;0\n\\| 'c\\.example'=4;;;0\n'a\\.example'=3;;;0\n"},
  };
  for (const Case& test : cases) {
    const ToolRun run = Stat(test.arguments);
    EXPECT_EQ(run.exitStatus, test.exitStatus) << test.arguments;
    EXPECT_TRUE(std::regex_match(run.out, std::regex(test.pattern))) << test.arguments << "\n" << run.out;
  }
}

// Asks the monitoring-plugins' Perl library (Debian's
// libmonitoring-plugin-perl): one answer line per question line. The
// questions and answers are kept in `folder`, a test's own.
std::vector<std::string> AskMonitoringPlugin(const fs::path& folder,
                                             const std::vector<std::string>& questions) {
  const std::string in = (folder / "plugin-questions").string();
  const std::string out = (folder / "plugin-answers").string();
  std::string text;
  for (const std::string& question : questions) text += question + "\n";
  WriteFile(in, text);
  const std::string command =
      "perl '" TWQ_SOURCE_DIR "/tests/support/monitoring_plugin.pl' <'" + in + "' >'" + out + "'";
  if (std::system(command.c_str()) != 0) return {};
  std::vector<std::string> answers;
  std::string answer;
  for (const char c : ReadFile(out)) {
    if (c != '\n') {
      answer += c;
    } else {
      answers.push_back(answer);
      answer.clear();
    }
  }
  return answers;
}

// Where the plugins' library says a range alerts, the check is CRITICAL;
// where it says the range is none, the check is UNKNOWN; the edges
// included. The queue holds 10 messages.
TEST_F(StatTest, RangesAgreeWithTheMonitoringPluginLibrary) {
  const std::vector<std::string> ranges = {
      "10",   "9",    "9.5", "0",    "10:",   "11:",   "~:9",    "~:10", "@10:20", "@11:20", "@~:10",
      "@~:9", "5:15", ":10", ":9",   "1e1",   "0.9e1", "~:",     "@~:",  "10:5",   "@",      "~",
      "abc",  "@10",  "@9",  "-5:5", "-5:10", "10:10", "@10:10", "+10",  "10:20:", ":",      "~:~",
  };
  std::vector<std::string> questions;
  for (const std::string& range : ranges) questions.push_back("range\t" + range + "\t10");
  const std::vector<std::string> judged = AskMonitoringPlugin(prefix_.Root(), questions);
  ASSERT_EQ(judged.size(), ranges.size()) << "is libmonitoring-plugin-perl installed?";
  for (std::size_t i = 0; i < ranges.size(); ++i) {
    const ToolRun run = Stat("'--critical=" + ranges[i] + "'");
    const int expected = judged[i] == "alert" ? 2 : judged[i] == "ok" ? 0 : 3;
    EXPECT_EQ(run.exitStatus, expected) << ranges[i] << ": the library says " << judged[i] << "\n" << run.out;
  }
}

// Every line of performance data parses as the plugins' library parses it,
// with the labels and values meant, names from outside included.
TEST_F(StatTest, PerformanceDataParsesWithTheMonitoringPluginLibrary) {
  Add("h.MAI", "DomainName=x'=1;2;3 y|z\n", now_ - kMinute);
  const std::vector<std::string> runs = {"-w 5 -c 20 --perfdata-destinations 9", "--age-critical @~:10",
                                         "-W 3: -C 10"};
  std::vector<std::string> questions;
  for (const std::string& arguments : runs) {
    const ToolRun run = Stat(arguments);
    // The plugins' multi-line form: the first line's performance data, and
    // after the text lines, from the one with a '|' on, the rest of it.
    std::istringstream lines(run.out);
    std::string line, perfdata;
    std::getline(lines, line);
    ASSERT_NE(line.find(" | "), std::string::npos) << line;
    perfdata = line.substr(line.find(" | ") + 3);
    bool more = false;
    while (std::getline(lines, line)) {
      if (!more && line.find('|') != std::string::npos) {
        more = true;
        line = line.substr(line.find('|') + 1);
      }
      if (more) perfdata += " " + line;
    }
    questions.push_back("perfdata\t" + perfdata);
  }
  const std::vector<std::string> parsed = AskMonitoringPlugin(prefix_.Root(), questions);
  ASSERT_EQ(parsed.size(), runs.size()) << "is libmonitoring-plugin-perl installed?";
  EXPECT_TRUE(
      std::regex_match(parsed[0], std::regex("messages=11,largest_destination=4,oldest=[0-9]+s,"
                                             "unprocessed=1,unreadable=0,c\\.example=4,"
                                             "a\\.example=3,B\\.example=2,x__1;2;3 y_z~[0-9a-f]{8}=1")))
      << parsed[0];
  EXPECT_TRUE(std::regex_match(parsed[1], std::regex("messages=11,largest_destination=4,oldest=[0-9]+s,"
                                                     "unprocessed=1,unreadable=0")))
      << parsed[1];
  EXPECT_TRUE(std::regex_match(parsed[2], std::regex("messages=11,.*unreadable=0"))) << parsed[2];
}

TEST_F(StatTest, BadInputIsNamedWithTheUsage) {
  struct Case {
    const char* arguments;
    int exitStatus;
    const char* named;  // what the first line of standard error names
  };
  const Case cases[] = {
      {"--bogus", 3, "--bogus"},
      {"stray", 3, "stray"},
      {"--top x", 3, "--top: 'x' is not a whole number"},
      {"--top 1e3", 3, "--top: '1e3'"},
      {"--format xml", 3, "--format: xml not in {text,json,csv,prometheus,check,prtg}"},
      {"--sort", 3, "--sort"},
      {"--warning x", 3, "--warning: 'x' is not a threshold"},
      {"-c 10:5", 3, "--critical: '10:5' is not a threshold: its start lies above its end"},
      // The Perl library would take 1.2 of it; a number with two points is none.
      {"-c 1.2.3", 3, "--critical: '1.2.3' has an end that is no number"},
      {"--queue no-such-folder", 1, "no queue folder at no-such-folder"},
      {"--queue ''", 3, "--queue: the folder name is empty"},
      {"--queue '' --warning 3", 3, "--queue: the folder name is empty"},
      {"--queue system.reg", 1, "the queue folder system.reg is not a folder"},
      {"--older-than 5", 3, "--older-than: '5' is not a duration such as 90s, 45m, 6h or 2d"},
      {"--newer-than 1w", 3, "--newer-than: '1w' is not a duration"},
      {"--state 5-3", 3, "--state: '5-3' in '5-3' is no state"},
      {"--state 0,waiting", 3, "--state: 'waiting' in '0,waiting' is no state"},
      {"--list --top 3", 3, "--list and --top cannot go together"},
      {"--list --sort name", 3, "--list and --sort cannot go together"},
      {"--list --format prometheus", 3, "--list and --format prometheus cannot go together"},
      {"--print0 --format json", 3, "--print0 and --format cannot go together"},
      {"--list -w 5", 3, "--list and a threshold cannot go together"},
      {"--watch --format json", 3, "--watch and --format cannot go together"},
      {"--watch 5 --output x", 3, "--watch and --output cannot go together"},
      {"--watch -t 5", 3, "--watch and --timeout cannot go together"},
      {"--watch --sort oldest", 3, "--watch and --sort oldest cannot go together"},
      // Numbers with sane limits: a year at most, a timeout of at least a second.
      {"--watch 0", 3, "--watch: '0' is not a number of seconds from 1 to 31622400"},
      {"--watch 9223372037", 3, "--watch: '9223372037' is not a number of seconds"},
      {"-t 4294967296", 3, "--timeout: '4294967296' is not a number of seconds"},
      {"-t 0", 3, "--timeout: '0' is not a number of seconds"},
      {"-t 31622401 -c 5", 3, "--timeout: '31622401' is not a number of seconds"},
      {"--older-than 367d", 3, "--older-than: '367d' is longer than a year"},
      {"--domain ''", 3, "--domain: the pattern is empty"},
      {"-c 5 --format json", 3,
       "a threshold and --format json cannot go together: that format takes no thresholds"},
      {"--format prtg --watch", 0, "--watch and --format cannot go together"},
      {"--format prtg --list", 0, "--list and --format prtg cannot go together"},
      {"--state 5-3 --warning 3", 3, "--state: '5-3' in '5-3' is no state"},
      {"--label queue", 3, "--label: 'queue' is not NAME=VALUE"},
      {"--label 1x=a", 3, "--label: '1x=a' is not NAME=VALUE"},
      {"--label __name__=a", 3, "--label: '__name__=a' is not NAME=VALUE"},
      {"--label destination=a", 3, "--label: 'destination' is a label of the tool's own"},
      {"--label quantile=0.5", 3, "--label: 'quantile' is a label Prometheus keeps for itself"},
      {"--label le=1", 3, "--label: 'le' is a label Prometheus keeps for itself"},
      {"--label a=1 --label b=2 --label a=3", 3, "--label: 'a' is given twice"},
  };
  for (const Case& test : cases) {
    const ToolRun run = Stat(test.arguments);
    EXPECT_EQ(run.exitStatus, test.exitStatus) << test.arguments;
    EXPECT_EQ(run.err.rfind("twqueuestat: ", 0), 0u) << test.arguments << ": " << run.err;
    EXPECT_NE(run.err.substr(0, run.err.find('\n')).find(test.named), std::string::npos) << run.err;
    // A usage error is its one line, with where the options are told; a
    // PRTG sensor reads its error form on standard output, and exit 0.
    const bool prtg = std::string(test.arguments).find("prtg") != std::string::npos;
    if (test.exitStatus == 3 || prtg) {
      EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
      EXPECT_NE(run.err.find("(twqueuestat --help lists the options)\n"), std::string::npos) << run.err;
    }
    if (prtg) {
      EXPECT_EQ(run.out.rfind("{\"prtg\":{\"error\":1,\"text\":\"QUEUE UNKNOWN - ", 0), 0u) << run.out;
    }
  }
  prefix_.WriteHive(ServerHive(""));
  const ToolRun noRoot = Stat("");
  EXPECT_EQ(noRoot.exitStatus, 1);
  EXPECT_NE(noRoot.err.find("no connector root"), std::string::npos) << noRoot.err;
}

TEST_F(StatTest, AnyFolderWithoutTheRegistry) {
  prefix_.WriteHive(ServerHive(""));  // the server's settings play no part
  const ToolRun run = Stat("--queue '" + prefix_.QueueDirectory().string() + "' --format json");
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  const json doc = json::parse(run.out);
  EXPECT_EQ(doc["queue"], prefix_.QueueDirectory().string());
  EXPECT_EQ(doc["totals"]["count"], 10);
}

// A message waits from when its command file was made: rewriting it (as
// the server does, attempt after attempt) moves its last-write time, never
// its queued time. A file written before it was made (a copy that kept its
// times) waits from then.
TEST(QueuedTimeTest, FromTheEarlierOfCreationAndLastWrite) {
  TempPrefix prefix;
  prefix.UseStandardQueue();
  const fs::path queue = prefix.QueueDirectory();
  prefix.AddCommandFile("rewritten.MAI", "DomainName=rewritten.example\nStatusCode=1\n");
  prefix.AddCommandFile("copied.MAI", "DomainName=copied.example\n");
  const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
  ASSERT_EQ(std::system(
                ("touch -d @" + std::to_string(now - 2 * kDay) + " '" + (queue / "copied.MAI").string() + "'")
                    .c_str()),
            0);
  const bool birthTimes =
      std::system(("test \"$(stat -c %W '" + (queue / "copied.MAI").string() + "')\" -gt 0").c_str()) == 0;
  std::this_thread::sleep_for(std::chrono::seconds(3));
  {
    std::ofstream rewrite(queue / "rewritten.MAI",
                          std::ios::binary | std::ios::app);  // the same file, written to
    rewrite << "StatusCode=2\n";
  }
  ToolOptions options;
  options.stat = true;
  options.arguments = "--format json --sort name";
  const ToolRun run = RunTool(prefix, options);
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  const json doc = json::parse(run.out);
  const json& copied = doc["destinations"][0];
  const json& rewritten = doc["destinations"][1];
  EXPECT_NEAR(copied["oldest_age_seconds"].get<double>(), 2 * kDay, 60);
  EXPECT_NEAR(copied["last_written_age_seconds"].get<double>(), 2 * kDay, 60);
  EXPECT_LE(rewritten["last_written_age_seconds"].get<int>(), 2);
  if (birthTimes) {
    EXPECT_EQ(doc["queued_from"], "created");
    EXPECT_GE(rewritten["oldest_age_seconds"].get<int>(), 3) << "the age must not restart with the rewrite";
  } else {
    EXPECT_EQ(doc["queued_from"], "written");
    GTEST_SKIP() << "this file system keeps no birth times: an age kept across a rewrite is not tried";
  }
}

// A file system that keeps no birth times (ramfs) gives none: a message
// then waits from its last write, never from 1970.
TEST(QueuedTimeTest, WithoutBirthTimesFromTheLastWrite) {
  TempPrefix prefix;
  const fs::path queue = prefix.Root() / "ramfs";
  fs::create_directories(queue);
  if (std::system(("mount -t ramfs ramfs '" + queue.string() + "' 2>/dev/null").c_str()) != 0)
    GTEST_SKIP() << "cannot mount a ramfs here (not root)";
  struct Unmount {
    std::string at;
    ~Unmount() { std::system(("umount '" + at + "'").c_str()); }
  } unmount{queue.string()};
  WriteFile(queue / "m.MAI", "DomainName=ram.example\n");
  const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
  ASSERT_EQ(
      std::system(
          ("touch -d @" + std::to_string(now - 2 * kDay) + " '" + (queue / "m.MAI").string() + "'").c_str()),
      0);
  ToolOptions options;
  options.stat = true;
  options.arguments = "--queue '" + queue.string() + "' --format json";
  ToolRun run = RunTool(prefix, options);
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  const json doc = json::parse(run.out);
  EXPECT_EQ(doc["queued_from"], "written");
  EXPECT_NEAR(doc["totals"]["oldest_age_seconds"].get<double>(), 2 * kDay, 60);
  options.arguments = "--queue '" + queue.string() + "' --age-critical 4320";  // three days
  run = RunTool(prefix, options);
  EXPECT_EQ(run.exitStatus, 0) << run.out;
}

// --output puts a whole file in place, or leaves what stood there.
TEST_F(StatTest, OutputFileIsPutInPlaceWholeOrNotAtAll) {
  const fs::path root = prefix_.Root();
  const fs::path file = root / "queue.json";
  const std::string earlier(100000, 'e');
  struct Case {
    const char* what;
    std::string arguments;
    std::string setup;
    std::function<void()> arrange;
    int exitStatus;
    bool replaced;
  };
  const std::vector<Case> cases = {
      {"a new file", "--format json --output queue.json", "", [] {}, 0, true},
      {"an earlier file", "--format json --output queue.json", "", [&] { WriteFile(file, earlier); }, 0,
       true},
      {"a link to elsewhere", "--format json --output queue.json", "",
       [&] {
         WriteFile(root / "elsewhere", earlier);
         fs::create_symlink("elsewhere", file);
       },
       0, true},
      {"a check", "-c 100 --output queue.json", "", [&] { WriteFile(file, earlier); }, 0, true},
      {"a file-size limit", "--format json --output queue.json", "ulimit -f 1;",
       [&] { WriteFile(file, earlier); }, 1, false},
      {"a folder at the path", "--format json --output queue.json", "", [&] { fs::create_directory(file); },
       1, false},
      {"no such folder", "--format json --output no/such/queue.json", "", [] {}, 1, false},
      {"no such folder, in a check", "-c 100 --output no/such/queue.json", "", [] {}, 3, false},
  };
  for (const Case& c : cases) {
    std::error_code ignored;
    fs::remove_all(file, ignored);
    fs::remove(root / "elsewhere", ignored);
    c.arrange();
    ToolOptions options;
    options.setup = c.setup;
    const ToolRun run = Stat(c.arguments, options);
    EXPECT_EQ(run.exitStatus, c.exitStatus) << c.what << run.err;
    for (const auto& entry : fs::directory_iterator(root))
      EXPECT_EQ(entry.path().filename().string().rfind("queue.json.", 0), std::string::npos)
          << c.what << ": left over " << entry.path();
    if (c.replaced) {
      EXPECT_EQ(run.err, "") << c.what;
      EXPECT_FALSE(fs::is_symlink(file)) << c.what;
      const std::string written = ReadFile(file);
      if (c.arguments.rfind("-c", 0) == 0) {
        EXPECT_EQ(written.rfind("QUEUE OK - 10 messages", 0), 0u) << c.what << written;
        EXPECT_EQ(run.out, "") << c.what;
      } else {
        EXPECT_EQ(json::parse(written)["totals"]["count"], 10) << c.what;
        EXPECT_EQ(run.out, "") << c.what;
      }
      // Readable by a collector running as another user, as the umask allows.
      EXPECT_NE(fs::status(file).permissions() & fs::perms::others_read, fs::perms::none) << c.what;
      if (fs::exists(root / "elsewhere")) {
        EXPECT_EQ(ReadFile(root / "elsewhere"), earlier) << c.what;  // replaced, not written through
      }
    } else {
      EXPECT_NE(run.err, "") << c.what;
      if (fs::is_regular_file(file)) {
        EXPECT_EQ(ReadFile(file), earlier) << c.what;
      }
    }
  }
}

// --output never destroys what is not a regular file: a device or a pipe
// is written into as the shell's ">" would, what cannot take text is
// refused, and a check that cannot put its output in place says so on
// standard output.
TEST_F(StatTest, OutputNeverReplacesWhatIsNoFile) {
  const fs::path root = prefix_.Root();
  struct Case {
    const char* what;
    std::string arguments;
    // Makes the target; empty, or why it cannot be made here.
    std::function<std::string(ToolOptions*)> arrange;
    int exitStatus;
    fs::file_type stays;  // what stands at the path afterwards
    std::string out;      // what standard output starts with, or what a reader got
  };
  const fs::path target = root / "target";
  const std::vector<Case> cases = {
      {"a character device (root)", "--format json --output target",
       [&](ToolOptions*) {
         // The same device as /dev/null, made here.
         return std::system(("mknod '" + target.string() + "' c 1 3 2>/dev/null").c_str()) == 0
                    ? std::string()
                    : std::string("mknod needs root");
       },
       0, fs::file_type::character, ""},
      {"a FIFO with a reader", "--format csv --output target",
       [&](ToolOptions* options) {
         if (std::system(("mkfifo '" + target.string() + "'").c_str()) != 0) return std::string("no mkfifo");
         options->setup = "( (cat target > read-from-fifo.part; mv read-from-fifo.part read-from-fifo) & );";
         return std::string();
       },
       0, fs::file_type::fifo, "destination,count,"},
      {"a link to /dev/stdout, into a pipe", "--format json --output target",
       [&](ToolOptions* options) {
         fs::create_symlink("/dev/stdout", target);
         options->output = "| cat > out";
         return std::string();
       },
       0, fs::file_type::symlink, "{\"queue\":"},
      {"a directory", "--output target",
       [&](ToolOptions*) { return fs::create_directory(target), std::string(); }, 1, fs::file_type::directory,
       ""},
      {"a directory, in a check", "-c 100 --output target",
       [&](ToolOptions*) { return fs::create_directory(target), std::string(); }, 3, fs::file_type::directory,
       "QUEUE UNKNOWN - cannot write to target: it is a directory\n"},
  };
  std::vector<std::string> notHere;
  for (const Case& c : cases) {
    std::error_code ignored;
    fs::remove_all(target, ignored);
    fs::remove(root / "read-from-fifo", ignored);
    ToolOptions options;
    const std::string why = c.arrange(&options);
    if (!why.empty()) {
      notHere.push_back(std::string(c.what) + " (" + why + ")");
      continue;
    }
    const ToolRun run = Stat(c.arguments, options);
    EXPECT_EQ(run.exitStatus, c.exitStatus) << c.what << run.err;
    EXPECT_EQ(fs::symlink_status(target).type(), c.stays) << c.what;
    // The reader has the whole text once it has seen the end of it.
    for (int waited = 0;
         c.stays == fs::file_type::fifo && !fs::exists(root / "read-from-fifo") && waited < 100; ++waited)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const std::string got = c.stays == fs::file_type::fifo ? ReadFile(root / "read-from-fifo") : run.out;
    EXPECT_EQ(got.rfind(c.out, 0), 0u) << c.what << ": " << got;
    if (c.exitStatus != 0) {
      EXPECT_NE(run.err.find("it is a directory"), std::string::npos) << c.what << run.err;
    }
    for (const auto& entry : fs::directory_iterator(root))
      EXPECT_EQ(entry.path().filename().string().rfind("target.", 0), std::string::npos) << entry.path();
  }
  if (!notHere.empty()) GTEST_SKIP() << NotHere(notHere);
}

// A folder the user names is the system's path as it stands: a backslash
// is part of a name, and letter case is the file system's.
TEST_F(StatTest, FolderIsTakenAsTheSystemNamesIt) {
  const fs::path root = prefix_.Root();
  fs::create_directories(root / "q" / "we\\ird");
  fs::create_directories(root / "q" / "we" / "ird");
  fs::create_directories(root / "q" / "casedir");
  WriteFile(root / "q" / "we\\ird" / "a.MAI", "DomainName=backslash.example\n");
  WriteFile(root / "q" / "we\\ird" / "b.MAI", "DomainName=backslash.example\n");
  WriteFile(root / "q" / "we" / "ird" / "c.MAI", "DomainName=separator.example\n");
  const struct {
    const char* arguments;
    int exitStatus;
    const char* out;
  } cases[] = {
      {"--queue 'q/we\\ird' --format csv", 0, "backslash.example,2,"},
      {"--queue q/we/ird --format csv", 0, "separator.example,1,"},
      {"--queue q/CaseDir", 1, ""},
  };
  for (const auto& c : cases) {
    const ToolRun run = Stat(c.arguments);  // run in the prefix's root
    EXPECT_EQ(run.exitStatus, c.exitStatus) << c.arguments << run.err;
    EXPECT_NE(run.out.find(c.out), std::string::npos) << c.arguments << run.out;
  }
  EXPECT_EQ(Stat("--queue q/CaseDir").err, "twqueuestat: no queue folder at q/CaseDir\n");
}

// The bundled example: the same counts per destination as twqueuediag.
TEST(StatAgreementTest, CountsAsTwqueuediagOnTheExample) {
  TempPrefix prefix;
  ASSERT_EQ(
      std::system(("cp -a '" TWQ_SOURCE_DIR "/examples/prefix/.' '" + prefix.Root().string() + "'").c_str()),
      0);
  const ToolRun diag = RunTool(prefix);
  ToolOptions options;
  options.stat = true;
  options.arguments = "--format json";
  const ToolRun stat = RunTool(prefix, options);
  const json doc = json::parse(stat.out);
  const std::string countLine =
      "Emails in SMTP outbound queue: " + std::to_string(doc["totals"]["count"].get<int>()) + "\n";
  std::string fromStat;
  std::string fromDiag;
  const std::regex line("Domain: ([^\t]*)\t\t\tCount: ([0-9]+)");
  for (std::sregex_iterator it(diag.out.begin(), diag.out.end(), line), end; it != end; ++it)
    fromDiag += (*it)[1].str() + "=" + (*it)[2].str() + "\n";
  for (const json& destination : doc["destinations"])
    fromStat +=
        destination["name"].get<std::string>() + "=" + std::to_string(destination["count"].get<int>()) + "\n";
  // twqueuediag lists newest destination first; compare as sets of lines.
  auto sorted = [](std::string text) {
    std::vector<std::string> lines;
    for (std::size_t at; (at = text.find('\n')) != std::string::npos; text.erase(0, at + 1))
      lines.push_back(text.substr(0, at));
    std::sort(lines.begin(), lines.end());
    return lines;
  };
  EXPECT_NE(diag.out.find(countLine), std::string::npos) << diag.out;
  EXPECT_EQ(sorted(fromStat), sorted(fromDiag));
  EXPECT_NE(diag.out.find("Unprocessed items in queue: " +
                          std::to_string(doc["unprocessed"]["count"].get<int>()) + "\n"),
            std::string::npos);
}

}  // namespace
