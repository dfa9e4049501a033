// Every writer of twqueuestat on a few small views, its exact text checked
// in-process: a hostile name, an empty queue, --top with a remainder, a
// scan that failed, and a list line of a name that is not UTF-8.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "queue/queue_message.h"
#include "stat/scan/queue_stats.h"
#include "stat/view/stat_view.h"
#include "stat/write/name_text.h"
#include "stat/write/state_text.h"
#include "stat/write/text_width.h"
#include "stat/write/writers.h"

namespace {

using nlohmann::json;

constexpr std::int64_t kScan = 1000000;  // 1970-01-12T13:46:40Z

// A queue's numbers made by hand: rows with their messages' ages, as the
// scan would count them.
class Queue {
 public:
  Queue() {
    stats.queueDirectory = "C:\\Q";
    stats.scanTime = kScan;
  }

  // A destination with one message per age (seconds waited), each in
  // `state`, last written `idle` seconds ago.
  void Add(const std::string& name, std::initializer_list<std::int64_t> ages, int state, std::int64_t idle) {
    names_.push_back(name);
    DestinationStats& row = rows_.emplace_back();
    row.name = names_.back();
    for (const std::int64_t age : ages) Count(&row, age, state, idle);
    for (const std::int64_t age : ages) Count(&stats.totals, age, state, idle);
    stats.destinations.push_back(&row);
  }

  // `count` more messages of the row `name` last added, each `age` old.
  void AddMore(std::int64_t count, std::int64_t age, int state, std::int64_t idle) {
    for (std::int64_t i = 0; i < count; ++i) {
      Count(&rows_.back(), age, state, idle);
      Count(&stats.totals, age, state, idle);
    }
  }

  // An unreadable command file of a known age.
  void AddUnreadable(std::int64_t age) {
    for (DestinationStats* row :
         {&stats.unprocessed, &stats.totals, &stats.kinds[static_cast<int>(UnprocessedKind::Unreadable)]})
      Count(row, age, -1, age);
    ++stats.unreadableReasons[static_cast<int>(UnreadableReason::Denied)];
  }

  // An unreadable command file whose listing gave no time either.
  void AddUndatedUnreadable() {
    for (DestinationStats* row :
         {&stats.unprocessed, &stats.totals, &stats.kinds[static_cast<int>(UnprocessedKind::Unreadable)]})
      ++row->count;
    ++stats.seen;
    ++stats.unreadableReasons[static_cast<int>(UnreadableReason::Denied)];
  }

  StatView View(long long top = -1, const CheckRules* check = nullptr, SortKey sort = SortKey::Count) const {
    ViewShape shape;
    shape.sort = sort;
    shape.top = top;
    shape.check = check;
    return MakeView(stats, shape);
  }

  QueueStats stats;

 private:
  void Count(DestinationStats* row, std::int64_t age, int state, std::int64_t idle) {
    ++row->count;
    if (state >= kStatusCategories)
      ++row->otherStates;
    else if (state >= 0)
      ++row->states[state];
    const std::int64_t when = kScan - age;
    if (!row->dated || when < row->oldest) row->oldest = when;
    if (!row->dated || when > row->newest) row->newest = when;
    row->dated = true;
    if (!row->written || kScan - idle > row->lastWritten) row->lastWritten = kScan - idle;
    row->written = true;
    ++row->buckets[AgeBucket(age)];
    if (row == &stats.totals) {
      ++stats.datedFiles;
      stats.ageSum += static_cast<double>(age);
      for (int limit = 0; limit < kAgeBuckets - 1; ++limit)
        if (age <= std::int64_t{kAgeBucketLimits[limit]} * 60) ++stats.agesAtMost[limit];
      ++stats.seen;
    }
  }

  std::deque<std::string> names_;
  std::deque<DestinationStats> rows_;
};

// Three destinations, one of them named to forge output, and a file that
// could not be read.
Queue Sample() {
  Queue queue;
  queue.Add("big.example", {600, 300, 60}, 3, 60);
  queue.Add("evil\x1b[2J\"x|y=z\n(total)", {2 * 86400}, 4, 3600);
  queue.Add("c.example", {120}, 0, 120);
  queue.AddUnreadable(30);
  return queue;
}

template <typename Write>
std::string Written(const Write& write) {
  std::string text;
  Out out = StringOut(&text);
  write(out);
  return text;
}

TEST(StatWritersTest, TextTable) {
  const Queue queue = Sample();
  EXPECT_EQ(Written([&](Out& out) { WriteText(queue.View(), out); }),
            "                     messages by minutes waited\n"
            "count  oldest  idle  <20 <80 <320 <1280 1280+  why                   destination\n"
            "    6    2d0h    0m    5   0    0     0     1  host unreachable 50%  (total)\n"
            "    3     10m    1m    3   0    0     0     0  host unreachable      big.example\n"
            "    1      2m    2m    1   0    0     0     0  waiting               c.example\n"
            "    1    2d0h  1h0m    0   0    0     0     1  no connection         evil?[2J\"x|y=z?(total)\n"
            "    1      0m    0m    1   0    0     0     0  -                     (unreadable)\n");
  // --top 1 keeps the largest and the oldest, in the order asked for, and
  // a last row says what it left out.
  const std::string byAge =
      Written([&](Out& out) { WriteText(queue.View(1, nullptr, SortKey::Oldest), out); });
  EXPECT_LT(byAge.find("  evil?[2J"), byAge.find("  big.example")) << byAge;
  EXPECT_EQ(byAge.find("c.example"), std::string::npos) << byAge;
  EXPECT_NE(
      byAge.find(
          "    1      2m    2m    1   0    0     0     0  waiting               (1 more destination)\n"),
      std::string::npos)
      << byAge;
  const Queue empty;
  EXPECT_EQ(Written([&](Out& out) { WriteText(empty.View(), out); }),
            "                     messages by minutes waited\n"
            "count  oldest  idle  <20 <80 <320 <1280 1280+  why  destination\n"
            "    0       -     -    0   0    0     0     0  -    (total)\n");
}

// The columns a terminal gives text: wide characters two, combining marks
// none, and a cut never splits a character from its marks.
TEST(StatWritersTest, DisplayColumns) {
  const struct {
    const char* text;
    std::size_t columns;
    std::size_t fit;  // the columns to fit it into
    const char* fitted;
  } cases[] = {
      {"a.example", 9, 4, "a.ex"},
      {"\xe5\x8c\x97\xe4\xba\xac.example", 12, 3, "\xe5\x8c\x97"},  // 北京: a wide character is cut whole
      {"mu\xcc\x88nchen", 7, 2, "mu\xcc\x88"},                      // u and its diaeresis stay together
      {"e\xcc\x81\xcc\xa3x", 2, 1, "e\xcc\x81\xcc\xa3"},            // two marks on one letter
      {"\xff\xfe"
       "ab",
       4, 3,
       "\xff\xfe"
       "a"},  // bytes that are not UTF-8: a column each
      {"", 0, 5, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DisplayColumns(c.text), c.columns) << c.text;
    EXPECT_EQ(FitColumns(c.text, c.fit), c.fitted) << c.text;
  }
}

// With six-digit counts and names of 30 columns (wide characters and
// combining marks among them) the table stays within 100 columns, and a
// name that would show as another (a direction override) is shown with ?.
TEST(StatWritersTest, TextTableWithinAHundredColumns) {
  Queue queue;
  // 北京北京北京北京北京北.example: eleven wide characters, 30 columns.
  std::string wide;
  for (int i = 0; i < 5; ++i) wide += "\xe5\x8c\x97\xe4\xba\xac";
  wide += "\xe5\x8c\x97.example";
  queue.Add(wide, {}, 0, 0);
  queue.AddMore(100005, 600, 0, 60);
  queue.AddMore(20000, 2 * 86400, 7, 60);
  queue.Add("mu\xcc\x88nchen-mu\xcc\x88nchen.example", {300, 300, 7200}, 8, 60);
  queue.Add("\xe2\x80\xaelpmaxe.evil", {60}, 6, 60);
  const std::string table = Written([&](Out& out) { WriteText(queue.View(), out); });
  EXPECT_EQ(table,
            "                      messages by minutes waited\n"
            " count  oldest  idle     <20 <80 <320 <1280 1280+  why               destination\n"
            "120009    2d0h    1m  100008   0    1     0 20000  waiting 83%       (total)\n"
            "120005    2d0h    1m  100005   0    0     0 20000  waiting 83%       " +
                wide +
                "\n"
                "     3    2h0m    1m       2   0    1     0     0  content rejected  "
                "mu\xcc\x88nchen-mu\xcc\x88nchen.example\n"
                "     1      1m    1m       1   0    0     0     0  sender rejected   ?lpmaxe.evil\n");
  std::istringstream lines(table);
  for (std::string line; std::getline(lines, line);) EXPECT_LE(DisplayColumns(line), 100u) << line;
}

// Why a row's mail waits: the state most of its messages are in, with its
// share when not all are (rounded down); of two with as many, the lower code; codes outside
// 0 to 10 together as "other", after every known one.
TEST(StatWritersTest, WhyItWaits) {
  Queue queue;
  queue.Add("all.example", {60, 60}, 0, 60);
  queue.Add("tie.example", {60}, 7, 60);
  queue.Add("tie.example", {60}, 3, 60);  // a second row: each Add is a row of its own
  queue.Add("odd.example", {60, 60}, 99, 60);
  const struct {
    std::size_t row;
    const char* why;
  } cases[] = {{0, "waiting"}, {1, "rcpts rejected"}, {3, "other"}};
  for (const auto& c : cases) EXPECT_EQ(WhyText(*queue.stats.destinations[c.row]), c.why) << c.why;
  DestinationStats tie;
  tie.count = 4;
  tie.states[7] = 2;
  tie.states[3] = 2;
  EXPECT_EQ(WhyText(tie), "host unreachable 50%");
  tie.otherStates = 2;
  tie.states[3] = 0;
  tie.count = 4;
  EXPECT_EQ(WhyText(tie), "rcpts rejected 50%");
  EXPECT_EQ(WhyText(DestinationStats()), "-");
  EXPECT_EQ(WhyText(queue.stats.totals), "waiting 33%");
}

TEST(StatWritersTest, Json) {
  const Queue empty;
  EXPECT_EQ(
      Written([&](Out& out) { WriteJson(empty.View(), out); }),
      R"({"queue":"C:\\Q","labels":{},"scanned_at":"1970-01-12T13:46:40Z","complete":true,"queued_from":"written",)"
      R"("bucket_minutes":[5,10,20,40,80,160,320,640,1280],"filters":{"domains":[],"older_than_seconds":null,)"
      R"("newer_than_seconds":null,"states":null,"messages_seen":0,"undated_left_out":0,"unreadable_left_out":0},)"
      R"("totals":{"count":0,"states":[],"other_states":0,"oldest":null,"oldest_age_seconds":null,"newest":null,)"
      R"("newest_age_seconds":null,"last_written":null,"last_written_age_seconds":null,)"
      R"("buckets":[0,0,0,0,0,0,0,0,0,0]},"unprocessed":{"count":0,"states":[],"other_states":0,"oldest":null,)"
      R"("oldest_age_seconds":null,"newest":null,"newest_age_seconds":null,"last_written":null,)"
      R"("last_written_age_seconds":null,"buckets":[0,0,0,0,0,0,0,0,0,0],"no_destination":0,"unreadable":0,)"
      R"("busy":0,"not_a_file":0,"vanished":0},"destinations_left_out":0,"left_out":{"count":0,"states":[],)"
      R"("other_states":0,"oldest":null,"oldest_age_seconds":null,"newest":null,"newest_age_seconds":null,)"
      R"("last_written":null,"last_written_age_seconds":null,"buckets":[0,0,0,0,0,0,0,0,0,0]},"destinations":[)"
      "\n]}\n");

  Queue queue = Sample();
  queue.Add("bad\xff.example", {60}, 11, 60);
  const json doc = json::parse(Written([&](Out& out) { WriteJson(queue.View(), out); }));
  ASSERT_EQ(doc["destinations"].size(), 4u);
  const json& big = doc["destinations"][0];
  EXPECT_EQ(big["name"], "big.example");
  EXPECT_EQ(
      big["states"],
      json::parse(
          R"([{"code":3,"count":3,"short":"host unreachable","text":"The socket connection to the remote host )"
          R"(failed. The host was either not contactable or it rejected your )"
          R"(connection."}])"));
  EXPECT_EQ(big["oldest_age_seconds"], 600);
  EXPECT_EQ(big["newest_age_seconds"], 60);
  EXPECT_EQ(big["buckets"], json::parse("[1,1,1,0,0,0,0,0,0,0]"));
  const json& bad = doc["destinations"][1];  // count 1, by name: "bad\xff" first
  EXPECT_EQ(bad["name"], "bad\xef\xbf\xbd.example");
  EXPECT_EQ(bad["name_hex"], "626164ff2e6578616d706c65");
  EXPECT_EQ(bad["other_states"], 1);
  EXPECT_EQ(doc["destinations"][3]["name"], "evil\x1b[2J\"x|y=z\n(total)");
  EXPECT_FALSE(doc["destinations"][3].contains("name_hex"));
  EXPECT_EQ(doc["unprocessed"]["unreadable"], 1);
  EXPECT_EQ(doc["totals"]["count"], 7);
}

TEST(StatWritersTest, Csv) {
  const Queue queue = Sample();
  const std::string header =
      "destination,count,oldest,oldest_age_seconds,newest,newest_age_seconds,age_under_5m,age_under_10m,"
      "age_under_20m,age_under_40m,age_under_80m,age_under_160m,age_under_320m,age_under_640m,age_under_"
      "1280m,"
      "age_1280m_or_more,state_0,state_1,state_2,state_3,state_4,state_5,state_6,state_7,state_8,state_9,"
      "state_10,"
      "state_other,no_destination,unreadable,busy,not_a_file,vanished,last_written,last_written_age_"
      "seconds\r\n";
  EXPECT_EQ(
      Written([&](Out& out) { WriteCsv(queue.View(), out); }),
      header +
          "big.example,3,1970-01-12T13:36:40Z,600,1970-01-12T13:45:40Z,60,1,1,1,0,0,0,0,0,0,0,0,0,0,3,0,0,0,"
          "0,"
          "0,0,0,0,0,0,0,0,0,1970-01-12T13:45:40Z,60\r\n"
          "c.example,1,1970-01-12T13:44:40Z,120,1970-01-12T13:44:40Z,120,1,0,0,0,0,0,0,0,0,0,1,0,0,0,0,0,0,0,"
          "0,0,0,0,0,0,0,0,0,1970-01-12T13:44:40Z,120\r\n"
          "\"evil\x1b[2J\"\"x|y=z\n(total)\",1,1970-01-10T13:46:40Z,172800,1970-01-10T13:46:40Z,172800,0,0,0,"
          "0,"
          "0,0,0,0,0,1,0,0,0,0,1,0,0,0,0,0,0,0,0,0,0,0,0,1970-01-12T12:46:40Z,3600\r\n"
          ",1,1970-01-12T13:46:10Z,30,1970-01-12T13:46:10Z,30,1,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,"
          "1,0,"
          "0,0,1970-01-12T13:46:10Z,30\r\n");
  const Queue empty;
  EXPECT_EQ(Written([&](Out& out) { WriteCsv(empty.View(), out); }), header);
}

// The Prometheus text of a queue where --top 1 keeps the oldest and the
// largest destination: the rest's oldest is the oldest of the rest, ages in
// seconds.
TEST(StatWritersTest, Prometheus) {
  Queue queue = Sample();
  queue.Add("d.example", {900}, 0, 900);
  const std::string scan =
      "# HELP twqueue_scan_success 1 when the queue folder was listed and the scan ran to its end, else 0.\n"
      "# TYPE twqueue_scan_success gauge\n"
      "twqueue_scan_success SUCCESS\n"
      "# HELP twqueue_scan_duration_seconds Seconds the scan of the queue took.\n"
      "# TYPE twqueue_scan_duration_seconds gauge\n"
      "twqueue_scan_duration_seconds 0\n"
      "# HELP twqueue_scan_timestamp_seconds When the scan began, in seconds since 1970 UTC.\n"
      "# TYPE twqueue_scan_timestamp_seconds gauge\n"
      "twqueue_scan_timestamp_seconds 1000000\n";
  std::string whole = scan, failed = scan;
  whole.replace(whole.find("SUCCESS"), 7, "1");
  failed.replace(failed.find("SUCCESS"), 7, "0");
  const std::string evil = "destination=\"evil\x1b[2J\\\"x|y=z\\n(total)\"";
  std::string expected =
      "# HELP twqueue_destinations Destinations in the outbound queue, those without series of their own "
      "included.\n"
      "# TYPE twqueue_destinations gauge\n"
      "twqueue_destinations 4\n"
      "# HELP twqueue_messages Messages in the outbound queue per destination.\n"
      "# TYPE twqueue_messages gauge\n"
      "twqueue_messages{" +
      evil +
      "} 1\n"
      "twqueue_messages{destination=\"big.example\"} 3\n"
      "twqueue_messages{destination=\"_other\"} 2\n"
      "# HELP twqueue_oldest_message_age_seconds Seconds the oldest message of a destination has waited "
      "since "
      "it was queued.\n"
      "# TYPE twqueue_oldest_message_age_seconds gauge\n"
      "twqueue_oldest_message_age_seconds{" +
      evil +
      "} 172800\n"
      "twqueue_oldest_message_age_seconds{destination=\"big.example\"} 600\n"
      "twqueue_oldest_message_age_seconds{destination=\"_other\"} 900\n"
      "# HELP twqueue_messages_by_state Messages that name a destination, per delivery state (StatusCode 0 "
      "to "
      "10, other).\n"
      "# TYPE twqueue_messages_by_state gauge\n";
  const int states[] = {2, 0, 0, 3, 1, 0, 0, 0, 0, 0, 0};
  for (int code = 0; code < 11; ++code)
    expected += "twqueue_messages_by_state{state=\"" + std::to_string(code) + "\"} " +
                std::to_string(states[code]) + "\n";
  expected +=
      "twqueue_messages_by_state{state=\"other\"} 0\n"
      "# HELP twqueue_unprocessed_entries Entries of the queue folder that name no destination, per kind.\n"
      "# TYPE twqueue_unprocessed_entries gauge\n"
      "twqueue_unprocessed_entries{kind=\"no_destination\"} 0\n"
      "twqueue_unprocessed_entries{kind=\"unreadable\"} 1\n"
      "twqueue_unprocessed_entries{kind=\"busy\"} 0\n"
      "twqueue_unprocessed_entries{kind=\"not_a_file\"} 0\n"
      "twqueue_unprocessed_entries{kind=\"vanished\"} 0\n"
      "# HELP twqueue_message_age_seconds Seconds each message of the queue has waited since it was queued "
      "(messages with a time).\n"
      "# TYPE twqueue_message_age_seconds histogram\n"
      "twqueue_message_age_seconds_bucket{le=\"300\"} 4\n"
      "twqueue_message_age_seconds_bucket{le=\"600\"} 5\n"
      "twqueue_message_age_seconds_bucket{le=\"1200\"} 6\n"
      "twqueue_message_age_seconds_bucket{le=\"2400\"} 6\n"
      "twqueue_message_age_seconds_bucket{le=\"4800\"} 6\n"
      "twqueue_message_age_seconds_bucket{le=\"9600\"} 6\n"
      "twqueue_message_age_seconds_bucket{le=\"19200\"} 6\n"
      "twqueue_message_age_seconds_bucket{le=\"38400\"} 6\n"
      "twqueue_message_age_seconds_bucket{le=\"76800\"} 6\n"
      "twqueue_message_age_seconds_bucket{le=\"+Inf\"} 7\n"
      "twqueue_message_age_seconds_sum 174810\n"
      "twqueue_message_age_seconds_count 7\n" +
      whole;
  EXPECT_EQ(Written([&](Out& out) { WritePrometheus(queue.View(1, nullptr, SortKey::Oldest), out); }),
            expected);
  // A scan that could not be made: that it failed, and when.
  EXPECT_EQ(Written([&](Out& out) {
              WriteFailedPrometheus({"no queue folder at C:\\Q", kScan}, out);
            }),
            failed);
}

TEST(StatWritersTest, Check) {
  const Queue queue = Sample();
  CheckRules rules;
  std::string problem;
  ASSERT_TRUE(ParseThreshold("4", &rules.critical, &problem));
  ASSERT_TRUE(ParseThreshold("2", &rules.domainWarning, &problem));
  rules.perfdataDestinations = 2;
  // What was measured critical stays so, though a file could not be read.
  // What was measured critical stays so, though a file could not be read;
  // each destination's performance data on a line of its own after the
  // text, in the plugins' multi-line form.
  EXPECT_EQ(
      Written([&](Out& out) { WriteCheck(queue.View(-1, &rules), out); }),
      "QUEUE CRITICAL - 6 messages (critical above 4); 1 of 6 command files could not be read (permission "
      "denied) | messages=6;;4;0 largest_destination=3;2;;0 oldest=172800s;;;0 unprocessed=1;;;0 "
      "unreadable=1;;;0\n"
      "big.example: 3 messages, oldest 10m (WARNING)\n"
      "| 'big.example'=3;2;;0\n"
      "'c.example'=1;2;;0\n");
  // A name cannot end its label or start performance data, and names that
  // would read as one label are told apart.
  Queue alike = Sample();
  for (const char* name : {"a=b", "a_b", "a|b", "a'b"}) alike.Add(name, {60}, 0, 60);
  CheckRules perfdata;
  ASSERT_TRUE(ParseThreshold("10", &perfdata.warning, &problem));
  perfdata.perfdataDestinations = 8;
  const std::string text = Written([&](Out& out) { WriteCheck(alike.View(-1, &perfdata), out); });
  EXPECT_EQ(text.rfind("QUEUE OK - 10 messages, oldest 2d0h; 1 of 10 command files could not be read "
                       "(permission denied) | ",
                       0),
            0u)
      << text;
  // Each label follows from its name alone: the same whatever the counts
  // (a grapher's series never swap), and a name that had to change, or
  // that reads as the queue's own label, carries a hash of its bytes.
  const auto labels = [](const std::string& written) {
    std::set<std::string> found;
    static const std::regex label("\n(\\|? ?)'([^']*)'=");
    for (std::sregex_iterator at(written.begin(), written.end(), label), end; at != end; ++at)
      found.insert((*at)[2]);
    return found;
  };
  const std::set<std::string> named = labels(text);
  EXPECT_EQ(named.count("a_b"), 1u) << text;
  EXPECT_EQ(std::count_if(named.begin(), named.end(),
                          [](const std::string& label) {
                            return std::regex_match(label, std::regex("a_b~[0-9a-f]{8}"));
                          }),
            3)
      << text;
  EXPECT_TRUE(std::any_of(named.begin(), named.end(), [](const std::string& label) {
    return std::regex_match(label, std::regex("evil\\?\\[2J\"x_y_z\\?\\(total\\)~[0-9a-f]{8}"));
  })) << text;
  Queue recounted = Sample();
  recounted.Add("a'b", {60}, 0, 60);
  recounted.Add("a|b", {60, 60}, 0, 60);
  recounted.Add("a_b", {60, 60, 60}, 0, 60);
  recounted.Add("a=b", {60, 60, 60, 60}, 0, 60);
  recounted.Add("messages", {60}, 0, 60);
  const std::string again = Written([&](Out& out) { WriteCheck(recounted.View(-1, &perfdata), out); });
  std::set<std::string> second = labels(again);
  EXPECT_EQ(second.size(), named.size() + 1) << again;
  for (const std::string& label : named) EXPECT_EQ(second.count(label), 1u) << label << again;
  EXPECT_TRUE(std::any_of(second.begin(), second.end(), [](const std::string& label) {
    return std::regex_match(label, std::regex("messages~[0-9a-f]{8}"));
  })) << again;

  // The first line stays within what the transports carry, whatever the
  // names: a long one is cut, the performance data kept whole.
  Queue longNames;
  longNames.Add(std::string(250, 'x') + ".example", {60, 60}, 0, 60);
  CheckRules largest;
  ASSERT_TRUE(ParseThreshold("1", &largest.domainCritical, &problem));
  MessageFilter filter;
  for (int i = 0; i < 8; ++i) filter.domains.push_back(std::string(100, 'y') + std::to_string(i));
  ViewShape shape;
  shape.check = &largest;
  shape.filter = &filter;
  const std::string cut = Written([&](Out& out) { WriteCheck(MakeView(longNames.stats, shape), out); });
  const std::string first = cut.substr(0, cut.find('\n') + 1);
  EXPECT_LE(first.size(), 1000u) << first;
  EXPECT_NE(first.find("... | messages=2;;;0 largest_destination=2;;1;0 "), std::string::npos) << first;

  // An empty queue has no age to judge: OK, and the age is not measured.
  const Queue empty;
  CheckRules age;
  ASSERT_TRUE(ParseThreshold("60", &age.ageWarning, &problem));
  EXPECT_EQ(
      Written([&](Out& out) { WriteCheck(empty.View(-1, &age), out); }),
      "QUEUE OK - 0 messages | messages=0;;;0 largest_destination=0;;;0 oldest=U;3600;;0 unprocessed=0;;;0 "
      "unreadable=0;;;0\n");
  EXPECT_EQ(Written([&](Out& out) {
              WriteFailedCheck({"no queue folder at C:\\Q", kScan}, out);
            }),
            "QUEUE UNKNOWN - no queue folder at C:\\Q\n");
}

// --label: every series, the JSON's head and a check's line carry the
// labels, so that two queues' numbers stay apart; a failed scan's too.
TEST(StatWritersTest, LabelsTellQueuesApart) {
  const Queue queue = Sample();
  const std::vector<Label> labels = {{"queue", "a"}, {"site", "x\"y"}};
  CheckRules rules;
  std::string problem;
  ASSERT_TRUE(ParseThreshold("100", &rules.critical, &problem));
  ViewShape shape;
  shape.labels = &labels;
  const std::string prometheus =
      Written([&](Out& out) { WritePrometheus(MakeView(queue.stats, shape), out); });
  EXPECT_NE(
      prometheus.find("\ntwqueue_messages{queue=\"a\",site=\"x\\\"y\",destination=\"big.example\"} 3\n"),
      std::string::npos)
      << prometheus;
  EXPECT_NE(prometheus.find("\ntwqueue_scan_success{queue=\"a\",site=\"x\\\"y\"} 1\n"), std::string::npos);
  EXPECT_NE(Written([&](Out& out) {
              WriteFailedPrometheus({"gone", kScan, &labels}, out);
            }).find("\ntwqueue_scan_success{queue=\"a\",site=\"x\\\"y\"} 0\n"),
            std::string::npos);
  const json doc = json::parse(Written([&](Out& out) { WriteJson(MakeView(queue.stats, shape), out); }));
  EXPECT_EQ(doc["labels"], json({{"queue", "a"}, {"site", "x\"y"}}));
  shape.check = &rules;
  const std::string check = Written([&](Out& out) { WriteCheck(MakeView(queue.stats, shape), out); });
  EXPECT_NE(check.find("; queue=a site=x\"y | "), std::string::npos) << check;
}

// A line per message: the exact bytes of a name that is not UTF-8 are in
// the JSON Lines and the paths, and never break a line of text or CSV.
TEST(StatWritersTest, ListLines) {
  QueueMessage file;
  file.fileName = "bad\xff\n.MAI";
  file.destinationDomain = "d\xfe.example";
  file.statusCode = 3;
  file.facts.written = {true, kScan - 60};
  file.facts.size = 42;
  const SeenMessage message{file, true, UnprocessedKind::NoDestination, {true, kScan - 120}, 120};
  const std::string folder = "/q/";
  EXPECT_EQ(Written([&](Out& out) {
              WriteTextListHead(out);
              WriteTextListLine(message, folder, out);
            }),
            "path\tdestination\tstate\twhy\tstate_text\tqueued\tlast_written\tsize\n"
            "/q/bad??.MAI\td?.example\t3\thost unreachable\tThe socket connection to the remote host failed. "
            "The host was either not "
            "contactable or it rejected your connection.\t1970-01-12T13:44:40Z\t1970-01-12T13:45:40Z\t42\n");
  const json line = json::parse(Written([&](Out& out) { WriteJsonListLine(message, folder, out); }));
  EXPECT_EQ(line["path"], "/q/bad\xef\xbf\xbd\n.MAI");
  EXPECT_EQ(line["path_hex"], "2f712f626164ff0a2e4d4149");
  EXPECT_EQ(line["destination_hex"], "64fe2e6578616d706c65");
  EXPECT_EQ(line["state"], 3);
  EXPECT_EQ(line["queued_age_seconds"], 120);
  EXPECT_EQ(line["size"], 42);
  EXPECT_EQ(Written([&](Out& out) { WritePathListLine(message, folder, out); }),
            std::string("/q/bad\xff\n.MAI\0", 13));

  QueueMessage unreadable;
  unreadable.fileName = "u.MAI";
  unreadable.fileState = CommandFileState::Denied;
  const SeenMessage denied{unreadable, false, UnprocessedKind::Unreadable, {}, 0};
  EXPECT_EQ(Written([&](Out& out) {
              WriteCsvListHead(out);
              WriteCsvListLine(denied, folder, out);
            }),
            "path,destination,state,why,state_text,queued,last_written,size,path_hex\r\n"
            "/q/u.MAI,,unreadable,-,could not be read: permission denied,,,,\r\n");
  const std::string csv = Written([&](Out& out) { WriteCsvListLine(message, folder, out); });
  EXPECT_EQ(csv.substr(csv.rfind(',') + 1), "2f712f626164ff0a2e4d4149\r\n") << csv;
}

}  // namespace

namespace {

// A check's verdict stands only where it holds for every way the files the
// scan could not see could be: UNKNOWN where they could change it, never in
// place of a verdict they cannot.
TEST(StatViewTest, VerdictHoldsForWhatCouldNotBeSeen) {
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, const char*>> thresholds;  // option, range
    void (*unseen)(Queue*);
    int status;
  };
  const Case cases[] = {
      {"certainly critical, though the age is open",
       {{"-c", "4"}, {"--age-warning", "60"}},
       [](Queue* queue) { queue->AddUndatedUnreadable(); },
       kCheckCritical},
      {"an unread file without a time leaves the age open",
       {{"--age-warning", "60"}},
       [](Queue* queue) { queue->AddUndatedUnreadable(); },
       kCheckUnknown},
      {"an unread file of a known age closes it",
       {{"--age-warning", "60"}},
       [](Queue* queue) { queue->AddUnreadable(300); },
       kCheckOk},
      {"an unread file could make the largest destination cross",
       {{"-W", "6"}},
       [](Queue* queue) { queue->AddUnreadable(300); },
       kCheckUnknown},
      {"an unread file cannot make it cross",
       {{"-W", "7"}},
       [](Queue* queue) { queue->AddUnreadable(300); },
       kCheckOk},
      {"memory ran out: any count could be more",
       {{"-w", "100"}},
       [](Queue* queue) { queue->stats.outcome.end = ScanEnd::MemoryRanOut; },
       kCheckUnknown},
      {"memory ran out: critical whatever came after",
       {{"-c", "5"}},
       [](Queue* queue) { queue->stats.outcome.end = ScanEnd::MemoryRanOut; },
       kCheckCritical},
  };
  for (const Case& c : cases) {
    Queue queue;
    queue.Add("a.example", {600, 600, 600, 600, 600, 600}, 3, 60);
    c.unseen(&queue);
    CheckRules rules;
    std::string problem;
    for (const auto& [option, range] : c.thresholds) {
      const std::string name = option;
      Threshold* threshold = name == "-c"              ? &rules.critical
                             : name == "-w"            ? &rules.warning
                             : name == "-W"            ? &rules.domainWarning
                             : name == "--age-warning" ? &rules.ageWarning
                                                       : nullptr;
      ASSERT_TRUE(threshold && ParseThreshold(range, threshold, &problem)) << c.what << problem;
    }
    const StatView view = queue.View(-1, &rules);
    EXPECT_EQ(view.verdict.status, c.status) << c.what;
    const std::string line = Written([&](Out& out) { WriteCheck(view, out); });
    EXPECT_EQ(line.rfind(std::string("QUEUE ") + (c.status == kCheckOk         ? "OK"
                                                  : c.status == kCheckCritical ? "CRITICAL"
                                                                               : "UNKNOWN"),
                         0),
              0u)
        << c.what << line;
  }
}

// --top shows the N largest and the N oldest; a check with --top still
// judges every destination, and gives its thresholds in canonical form.
TEST(StatViewTest, TopKeepsTheOldestAndACheckJudgesEveryDestination) {
  Queue queue;
  queue.Add("big.example", {60, 60, 60, 60}, 0, 60);
  queue.Add("mid.example", {60, 60}, 0, 60);
  queue.Add("stuck.example", {3 * 86400}, 4, 3 * 86400);
  queue.Add("small.example", {120}, 0, 60);
  const StatView view = queue.View(1);
  ASSERT_EQ(view.shown.size(), 2u);
  EXPECT_EQ(view.shown[0]->name, "big.example");
  EXPECT_EQ(view.shown[1]->name, "stuck.example");
  EXPECT_EQ(view.leftOut, 2u);
  EXPECT_EQ(view.rest.count, 3u);

  CheckRules rules;
  std::string problem;
  ASSERT_TRUE(ParseThreshold("1", &rules.domainWarning, &problem));
  ASSERT_TRUE(ParseThreshold(" 1 0", &rules.warning, &problem));
  const StatView checked = queue.View(1, &rules);
  ASSERT_EQ(checked.verdict.alerts.size(), 2u);  // mid.example too, which --top left out
  EXPECT_EQ(checked.verdict.alerts[1].row->name, "mid.example");
  const std::string text = Written([&](Out& out) { WriteCheck(checked, out); });
  EXPECT_NE(text.find("| messages=8;10;;0 "), std::string::npos) << text;
  EXPECT_NE(text.find("\nmid.example: 2 messages, oldest 1m (WARNING)\n"), std::string::npos) << text;
}

// A first line cut for its length ends on a whole character, and stays
// within the 1,000 bytes the transports carry, whatever the names, labels
// and thresholds.
TEST(StatViewTest, FirstLineCutOnAWholeCharacter) {
  std::string problem;
  for (const std::string lead : {"", "x"}) {
    Queue queue;
    std::string name = lead;
    for (int i = 0; i < 700; ++i) name += "\xC3\xBC";  // ü
    queue.Add(name, {60, 60}, 0, 60);
    CheckRules rules;
    ASSERT_TRUE(ParseThreshold("1", &rules.domainCritical, &problem));
    ASSERT_TRUE(ParseThreshold("@-1.23456789012345e+300:-1.2345678901234e+299", &rules.warning, &problem));
    ASSERT_TRUE(ParseThreshold("~:1.23456789012345e+300", &rules.critical, &problem));
    ASSERT_TRUE(ParseThreshold("@1.23456789012345e+200:1.23456789012345e+201", &rules.ageWarning, &problem));
    ASSERT_TRUE(ParseThreshold("1.23456789012345e+200:", &rules.ageCritical, &problem));
    std::vector<Label> labels = {{"queue", std::string(300, 'q')}, {"server", "\xE5\x8C\x97" + lead}};
    ViewShape shape;
    shape.check = &rules;
    shape.labels = &labels;
    const std::string text = Written([&](Out& out) { WriteCheck(MakeView(queue.stats, shape), out); });
    const std::string first = text.substr(0, text.find('\n') + 1);
    EXPECT_LE(first.size(), 1000u) << first;
    EXPECT_TRUE(IsUtf8(first)) << lead << first;
    EXPECT_EQ(first.rfind("QUEUE CRITICAL - ", 0), 0u) << first;
    EXPECT_NE(first.find("... | messages=2;"), std::string::npos) << first;
  }
}

// A destination named as the rest that --top leaves out keeps a series of
// its own.
TEST(StatViewTest, DestinationNamedAsTheRestKeepsItsOwnSeries) {
  Queue queue;
  queue.Add("_other", {60, 60, 60}, 0, 60);
  queue.Add("b.example", {600}, 0, 60);  // the oldest, shown too
  queue.Add("c.example", {60}, 0, 60);
  const std::string text = Written([&](Out& out) { WritePrometheus(queue.View(1), out); });
  EXPECT_NE(text.find("\ntwqueue_messages{destination=\"_other\",destination_hex=\"5f6f74686572\"} 3\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("\ntwqueue_messages{destination=\"_other\"} 1\n"), std::string::npos) << text;
}

}  // namespace

namespace {

// PRTG's EXE/Script Advanced sensor, by its documented rules: one JSON
// document, "prtg" holding "result" (channels, each with a name unique in
// the sensor and an integer value) and "text" (at most 2,000 characters),
// or "error": 1 with the text; limits in "limitmaxerror" and the like, with
// "limitmode": 1. The channels are made once, so they are the same on every
// queue and run.
void ExpectPrtgRules(const json& document, const std::string& text) {
  ASSERT_TRUE(document.is_object() && document.size() == 1 && document.contains("prtg")) << text;
  const json& prtg = document["prtg"];
  ASSERT_TRUE(prtg.contains("text")) << text;
  EXPECT_LE(prtg["text"].get<std::string>().size(), 2000u * 4) << text;  // bytes of at most 2,000 characters
  std::size_t characters = 0;
  for (const unsigned char c : prtg["text"].get<std::string>()) characters += (c & 0xC0) != 0x80;
  EXPECT_LE(characters, 2000u) << text;
  if (prtg.contains("error")) {
    EXPECT_EQ(prtg["error"], 1) << text;
    EXPECT_FALSE(prtg.contains("result")) << text;
    return;
  }
  std::set<std::string> names;
  for (const json& channel : prtg["result"]) {
    EXPECT_TRUE(names.insert(channel["channel"].get<std::string>()).second) << "twice: " << channel;
    EXPECT_TRUE(channel["value"].is_number_integer()) << channel;
    for (const char* limit : {"limitmaxerror", "limitmaxwarning", "limitminerror", "limitminwarning"})
      if (channel.contains(limit)) {
        EXPECT_TRUE(channel[limit].is_number_integer()) << channel;
        EXPECT_EQ(channel["limitmode"], 1) << channel;
      }
  }
}

std::vector<std::string> ChannelNames(const json& document) {
  std::vector<std::string> names;
  for (const json& channel : document["prtg"]["result"]) names.push_back(channel["channel"]);
  return names;
}

TEST(StatWritersTest, Prtg) {
  const Queue queue = Sample();
  CheckRules rules;
  std::string problem;
  ASSERT_TRUE(ParseThreshold("100", &rules.warning, &problem));
  ASSERT_TRUE(ParseThreshold("500", &rules.critical, &problem));
  ASSERT_TRUE(ParseThreshold("2", &rules.domainWarning, &problem));
  ASSERT_TRUE(ParseThreshold("240", &rules.ageCritical, &problem));
  ASSERT_TRUE(ParseThreshold("@5:10", &rules.domainCritical, &problem));  // no PRTG form: no limit
  const std::string text = Written([&](Out& out) { WritePrtg(queue.View(-1, &rules), out); });
  EXPECT_EQ(
      text,
      "{\"prtg\":{\"result\":["
      "{\"channel\":\"Messages\",\"value\":6,\"unit\":\"Count\",\"limitmaxerror\":500,\"limitmaxwarning\":"
      "100,"
      "\"limitmode\":1},"
      "{\"channel\":\"Destinations\",\"value\":3,\"unit\":\"Count\"},"
      "{\"channel\":\"Largest destination\",\"value\":3,\"unit\":\"Count\",\"limitmaxwarning\":2,"
      "\"limitmode\":1},"
      "{\"channel\":\"Oldest message age\",\"value\":172800,\"unit\":\"TimeSeconds\",\"limitmaxerror\":14400,"
      "\"limitmode\":1},"
      "{\"channel\":\"Unprocessed\",\"value\":1,\"unit\":\"Count\"},"
      "{\"channel\":\"Unreadable command files\",\"value\":1,\"unit\":\"Count\"},"
      "{\"channel\":\"Scan whole\",\"value\":1,\"unit\":\"Custom\",\"customunit\":\"1 yes, 0 no\","
      "\"limitmode\":1,\"limitminwarning\":1}],"
      "\"text\":\"QUEUE CRITICAL - oldest message waiting 2d0h (critical above 240m); 6 messages; 1 of 6 "
      "command files could not be read (permission denied)\"}}\n");
  ExpectPrtgRules(json::parse(text), text);

  // The same channels on another queue, empty and without thresholds; a
  // verdict that cannot stand warns, and a long text is cut whole.
  Queue other;
  other.Add(std::string(3000, 'x') + ".example", {60}, 0, 60);
  other.AddUndatedUnreadable();
  CheckRules age;
  ASSERT_TRUE(ParseThreshold("60", &age.ageWarning, &problem));
  const std::string second = Written([&](Out& out) { WritePrtg(other.View(-1, &age), out); });
  const json document = json::parse(second);
  ExpectPrtgRules(document, second);
  EXPECT_EQ(ChannelNames(document), ChannelNames(json::parse(text)));
  EXPECT_EQ(document["prtg"]["result"][6]["warning"], 1) << second;
  EXPECT_EQ(document["prtg"]["text"].get<std::string>().rfind("QUEUE UNKNOWN - ", 0), 0u) << second;
  CheckRules none;
  Queue empty;
  const json nothing = json::parse(Written([&](Out& out) { WritePrtg(empty.View(-1, &none), out); }));
  EXPECT_EQ(ChannelNames(nothing), ChannelNames(document));

  // A failure is PRTG's error form, and nothing else.
  std::vector<Label> labels = {{"queue", "mail1"}};
  const std::string failed = Written([&](Out& out) {
    WriteFailedPrtg({"no queue folder at C:\\Q", kScan, &labels}, out);
  });
  EXPECT_EQ(
      failed,
      "{\"prtg\":{\"error\":1,\"text\":\"QUEUE UNKNOWN - no queue folder at C:\\\\Q; queue=mail1\"}}\n");
  ExpectPrtgRules(json::parse(failed), failed);
}

}  // namespace
