// twqueuestat's filters and --list on a queue whose files have known times:
// each filter takes the same messages in every format and says so, and the
// list names exactly the files that match, read back as files.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/stat_fixture.h"
#include "support/temp_prefix.h"
#include "support/tool_run.h"

namespace {

using namespace testing_support;
using nlohmann::json;

std::string BaseName(const std::string& path) { return fs::path(path).filename().string(); }

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The fixture's files: a1 (2m, state 0), a2 (30m, 3), a3 (3h, 4; "A.EXAMPLE"),
// b1 (5d, 10), b2 (4d, 99), c0-c3 (6m, 0), u (1m, no destination).
TEST_F(StatTest, EachFilterTakesTheSameMessagesInEveryFormat) {
  const std::set<std::string> c = {"c0.MAI", "c1.MAI", "c2.MAI", "c3.MAI"};
  auto with = [](std::set<std::string> files, const std::set<std::string>& more) {
    files.insert(more.begin(), more.end());
    return files;
  };
  struct Case {
    const char* arguments;
    const char* words;  // how the output names the filters
    std::set<std::string> files;
  };
  const Case cases[] = {
      {"--domain a.example", "domain a.example", {"a1.MAI", "a2.MAI", "a3.MAI"}},
      {"--domain 'B*' --domain '?.EXAMPLE' --domain zzz", "domain B* or ?.EXAMPLE or zzz",
       with(c, {"a1.MAI", "a2.MAI", "a3.MAI", "b1.MAI", "b2.MAI"})},
      // Every destination, but not what names none.
      {"--domain '*'", "domain *", with(c, {"a1.MAI", "a2.MAI", "a3.MAI", "b1.MAI", "b2.MAI"})},
      // 30 minutes or longer: a2 has waited a little over 30 minutes by
      // the time of the scan, and the two filters split the queue there.
      {"--older-than 30m", "older than 30m", {"a2.MAI", "a3.MAI", "b1.MAI", "b2.MAI"}},
      {"--newer-than 30m", "newer than 30m", with(c, {"a1.MAI", "u.MAI"})},
      {"--newer-than 6m", "newer than 6m", {"a1.MAI", "u.MAI"}},
      {"--older-than 1h30m --newer-than 4d1h", "older than 1h30m; newer than 4d1h", {"a3.MAI", "b2.MAI"}},
      {"--older-than 5400s", "older than 5400s", {"a3.MAI", "b1.MAI", "b2.MAI"}},
      {"--state 0", "state 0", with(c, {"a1.MAI"})},
      {"--state 3-4,10", "state 3-4,10", {"a2.MAI", "a3.MAI", "b1.MAI"}},
      {"--state 99", "state 99", {"b2.MAI"}},
      {"--state no_destination", "state no_destination", {"u.MAI"}},
      {"--state unprocessed --state 10", "state unprocessed,10", {"u.MAI", "b1.MAI"}},
      {"--domain 'a*' --state 0-3 --older-than 1m",
       "domain a*; older than 1m; state 0-3",
       {"a1.MAI", "a2.MAI"}},
      {"--domain nowhere.example", "domain nowhere.example", {}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.arguments);
    const std::string args = test.arguments;
    const std::string count = std::to_string(test.files.size());

    // The table says what it counts, and its total is the matches'.
    ToolRun run = Stat(args);
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    const std::vector<std::string> table = Lines(run.out);
    ASSERT_GE(table.size(), 4u);
    EXPECT_EQ(table[0], std::string("filters: ") + test.words + ": " + count + " of 10 messages match");
    EXPECT_EQ(std::stoi(table[3]), static_cast<int>(test.files.size())) << table[3];

    run = Stat(args + " --format json");
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    const json doc = json::parse(run.out);
    EXPECT_EQ(doc["totals"]["count"], test.files.size());
    EXPECT_EQ(doc["filters"]["messages_seen"], 10);
    EXPECT_EQ(doc["filters"]["undated_left_out"], 0);

    // Every CSV line carries the filters in its last column.
    run = Stat(args + " --format csv");
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    const auto csv = ParseCsv(run.out);
    ASSERT_GE(csv.size(), 1u);
    EXPECT_EQ(csv[0].back(), "filters");
    std::size_t csvTotal = 0;
    for (std::size_t i = 1; i < csv.size(); ++i) {
      csvTotal += std::stoul(csv[i][1]);
      EXPECT_EQ(csv[i].back(), test.words);
      EXPECT_EQ(csv[i].size(), csv[0].size());
    }
    EXPECT_EQ(csvTotal, test.files.size());

    run = Stat(args + " --format prometheus");
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    std::size_t promTotal = 0;
    for (const std::string& line : Lines(run.out))
      if (line.rfind("twqueue_messages{", 0) == 0 || line.rfind("twqueue_unprocessed_entries{", 0) == 0)
        promTotal += std::stoul(line.substr(line.rfind(' ') + 1));
    EXPECT_EQ(promTotal, test.files.size());
    EXPECT_NE(run.out.find(std::string("twqueue_filter_info{filters=\"") + test.words + "\"} 1\n"),
              std::string::npos);

    run = Stat(args + " --warning 100");
    EXPECT_EQ(run.exitStatus, 0) << run.out;
    EXPECT_EQ(run.out.rfind("QUEUE OK - " + count + (count == "1" ? " message" : " messages"), 0), 0u)
        << run.out;
    EXPECT_NE(run.out.find(std::string("; filters: ") + test.words + " | messages=" + count + ";"),
              std::string::npos)
        << run.out;

    // The list names exactly the matching files, in every form of it.
    run = Stat(args + " --list");
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    std::vector<std::string> listed = Lines(run.out);
    ASSERT_GE(listed.size(), 1u);
    EXPECT_EQ(listed[0], "path\tdestination\tstate\twhy\tstate_text\tqueued\tlast_written\tsize");
    std::set<std::string> names;
    for (std::size_t i = 1; i < listed.size(); ++i)
      names.insert(BaseName(listed[i].substr(0, listed[i].find('\t'))));
    EXPECT_EQ(names, test.files);
    EXPECT_EQ(listed.size(), test.files.size() + 1);

    run = Stat(args + " --list --format json");
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    names.clear();
    for (const std::string& line : Lines(run.out)) names.insert(BaseName(json::parse(line)["path"]));
    EXPECT_EQ(names, test.files);

    run = Stat(args + " --list --format csv");
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    const auto listCsv = ParseCsv(run.out);
    names.clear();
    for (std::size_t i = 1; i < listCsv.size(); ++i) names.insert(BaseName(listCsv[i][0]));
    EXPECT_EQ(names, test.files);
    EXPECT_EQ(listCsv.size(), test.files.size() + 1);

    run = Stat(args + " --print0");
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    names.clear();
    std::size_t ends = 0;
    for (std::size_t at = 0, zero; (zero = run.out.find('\0', at)) != std::string::npos;
         at = zero + 1, ++ends)
      names.insert(BaseName(run.out.substr(at, zero - at)));
    EXPECT_EQ(names, test.files);
    EXPECT_EQ(ends, test.files.size());
    EXPECT_EQ(run.out.empty() || run.out.back() == '\0', true);
  }
}

TEST_F(StatTest, ListGivesEachFileAsItIs) {
  Add("t.MAI", "DomainName=tab\there.example\nStatusCode=2\n", now_ - 2 * kDay);
  const fs::path folder = fs::canonical(prefix_.QueueDirectory());
  ToolRun run = Stat("--list --format json --older-than 1d");
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  std::vector<json> lines;
  for (const std::string& line : Lines(run.out)) lines.push_back(json::parse(line));
  ASSERT_EQ(lines.size(), 3u);
  for (const json& line : lines) {
    const fs::path path = line["path"].get<std::string>();
    SCOPED_TRACE(path.string());
    // The full path as this system names it: a file that is there.
    EXPECT_EQ(path.parent_path(), folder);
    ASSERT_TRUE(fs::is_regular_file(path));
    EXPECT_EQ(line["size"], fs::file_size(path));
    EXPECT_EQ(line["unprocessed"], nullptr);
    const std::string name = path.filename().string();
    const std::int64_t when = now_ - (name == "t.MAI" ? 2 : name == "b1.MAI" ? 5 : 4) * kDay;
    EXPECT_EQ(line["queued"], Iso(when));
    EXPECT_EQ(line["last_written"], Iso(when));
    EXPECT_NEAR(line["queued_age_seconds"].get<double>(), static_cast<double>(now_ - when), 60);
  }
  const json& t = lines[0]["path"].get<std::string>().find("t.MAI") != std::string::npos   ? lines[0]
                  : lines[1]["path"].get<std::string>().find("t.MAI") != std::string::npos ? lines[1]
                                                                                           : lines[2];
  EXPECT_EQ(t["destination"], "tab\there.example");
  EXPECT_EQ(t["state"], 2);
  EXPECT_EQ(t["why"], "DNS failed");
  EXPECT_EQ(t["state_text"].get<std::string>().empty(), false);

  // The text list keeps a line a message: a tab in a name shows as '?'.
  run = Stat("--list --state 2,no_destination");
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  const std::vector<std::string> text = Lines(run.out);
  ASSERT_EQ(text.size(), 3u) << run.out;
  for (std::size_t i = 1; i < text.size(); ++i) {
    const std::string& line = text[i];
    EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 7) << line;
    if (line.find("t.MAI") != std::string::npos) {
      EXPECT_NE(line.find("\ttab?here.example\t2\tDNS failed\t"), std::string::npos) << line;
    } else {
      EXPECT_EQ(line, (folder / "u.MAI").string() + "\t\tno_destination\t-\tnames no destination\t" +
                          Iso(now_ - kMinute) + "\t" + Iso(now_ - kMinute) + "\t" +
                          std::to_string(fs::file_size(folder / "u.MAI")));
    }
  }
}

TEST_F(StatTest, Print0MovesExactlyTheListedFilesAside) {
  // Names a shell would split or a line-based tool would break.
  const std::vector<std::string> stuck = {"with space.MAI", "it's \"quoted\".MAI", "new\nline.MAI"};
  for (const std::string& name : stuck)
    Add(name, "DomainName=stuck.example\nStatusCode=4\n", now_ - 3 * kDay);
  const fs::path held = prefix_.Root() / "held";
  fs::create_directories(held);
  ToolOptions options;
  options.output = "| /usr/bin/xargs -0 /bin/mv -t " + held.string() + " >out";
  const ToolRun run = Stat("--domain stuck.example --older-than 2d --print0", options);
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  std::set<std::string> moved, left;
  for (const auto& entry : fs::directory_iterator(held)) moved.insert(entry.path().filename().string());
  for (const auto& entry : fs::directory_iterator(prefix_.QueueDirectory()))
    left.insert(entry.path().filename().string());
  EXPECT_EQ(moved, std::set<std::string>(stuck.begin(), stuck.end()));
  EXPECT_EQ(left.size(), 10u);
  for (const std::string& name : stuck) EXPECT_EQ(left.count(name), 0u) << name;
}

TEST_F(StatTest, AnAgeFilterSaysWhatItCouldNotDate) {
  // A directory is never opened and has no queued time here: an age
  // filter cannot take it, and says how many it left out for that.
  fs::create_directories(prefix_.QueueDirectory() / "dir.MAI");
  ToolRun run = Stat("--older-than 90s --format json");
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  const json doc = json::parse(run.out);
  EXPECT_EQ(doc["filters"]["older_than_seconds"], 90);
  EXPECT_EQ(doc["filters"]["messages_seen"], 11);
  EXPECT_EQ(doc["unprocessed"]["not_a_file"], 0);
  run = Stat("--older-than 90s");
  EXPECT_EQ(run.out.substr(0, run.out.find('\n')),
            "filters: older than 90s: 9 of 11 messages match; 1 without a queued time left out");
}

TEST_F(StatTest, AFileThatCannotBeReadIsNeverFilteredAwayUnsaid) {
  // Every command file fails to read, as on a failing disk: its age is
  // known from the folder, its destination and state are not.
  ToolOptions options;
  options.environment = FaultShim("TWQ_SHIM_FAIL_MAI_READS=1");
  options.withoutIoUring = true;
  ToolRun run = Stat("--domain a.example --older-than 1d --format json", options);
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  json doc = json::parse(run.out);
  EXPECT_EQ(doc["totals"]["count"], 0);
  EXPECT_EQ(doc["filters"]["unreadable_left_out"], 2);  // b1, b2: old enough, destination unknown

  // A check says what holds however the files it could not read would
  // have matched: OK when even all ten could not pass the threshold,
  // UNKNOWN when they could.
  run = Stat("--domain a.example -w 100", options);
  EXPECT_EQ(run.exitStatus, 0) << run.out;
  EXPECT_EQ(run.out.rfind("QUEUE OK - 0 messages; 10 command files could not be read to tell whether the "
                          "filters take them (read error); filters: domain a.example | messages=0;100;;0",
                          0),
            0u)
      << run.out;
  run = Stat("--domain a.example -w 5", options);
  EXPECT_EQ(run.exitStatus, 3) << run.out;
  EXPECT_EQ(run.out.rfind("QUEUE UNKNOWN - 10 command files could not be read to tell whether the filters "
                          "take them (read error); filters: domain a.example | messages=0;5;;0",
                          0),
            0u)
      << run.out;
  // The scan itself ran to its end; what it could not tell is a series of
  // its own, to alert on.
  run = Stat("--domain a.example --format prometheus", options);
  EXPECT_NE(run.out.find("\ntwqueue_filter_undecided_files 10\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\ntwqueue_scan_success 1\n"), std::string::npos) << run.out;
  run = Stat("--domain a.example --state 0-10", options);
  EXPECT_NE(run.out.find("; 10 that could not be read left out: whether they match is not known\n"),
            std::string::npos)
      << run.out;
  // A list never names a file it could not tell, and says so.
  run = Stat("--domain a.example --list", options);
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.out, "path\tdestination\tstate\twhy\tstate_text\tqueued\tlast_written\tsize\n");
  EXPECT_EQ(run.err,
            "twqueuestat: 10 command files could not be read to tell whether the filters take them; they are "
            "not listed\n");
  // Asked for by what they are, they are taken.
  run = Stat("--state unreadable --older-than 1d --format json", options);
  doc = json::parse(run.out);
  EXPECT_EQ(doc["totals"]["count"], 2);
  EXPECT_EQ(doc["unprocessed"]["unreadable"], 2);
  EXPECT_EQ(doc["filters"]["unreadable_left_out"], 0);
}

}  // namespace
