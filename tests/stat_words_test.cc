// twqueuestat's words for times, ages and names, at their edges: any
// 64-bit time gives a sound age and date, and no name shows as anything
// but a name.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "common/utf8.h"
#include "stat/scan/queue_stats.h"
#include "stat/view/stat_view.h"
#include "stat/write/name_text.h"
#include "stat/write/time_text.h"

namespace {

TEST(StatFormatTest, AgesSaturateAndFallIntoTheirBuckets) {
  QueueStats stats;
  const struct {
    std::int64_t scan;
    std::int64_t written;
    std::int64_t age;
  } cases[] = {
      {1000, 400, 600},
      {1000, 1000, 0},
      {1000, 5000, 0},  // a clock ahead
      {1000, 0, 1000},  // the epoch is a time like any other
      {INT64_MAX, INT64_MIN, INT64_MAX},
      {0, INT64_MIN, INT64_MAX},
      {-1, INT64_MIN, INT64_MAX},
      {INT64_MIN, INT64_MAX, 0},
      {1800000000, INT64_MIN + 1, INT64_MAX},
  };
  for (const auto& c : cases) {
    stats.scanTime = c.scan;
    EXPECT_EQ(AgeSeconds(stats, c.written), c.age) << c.scan << " " << c.written;
  }
  // A message exactly at a limit is past it.
  const struct {
    std::int64_t age;
    int bucket;
  } buckets[] = {{0, 0},   {299, 0},           {300, 1},       {301, 1},      {599, 1},
                 {600, 2}, {1280 * 60 - 1, 8}, {1280 * 60, 9}, {INT64_MAX, 9}};
  for (const auto& c : buckets) EXPECT_EQ(AgeBucket(c.age), c.bucket) << c.age;
}

TEST(StatFormatTest, AgeTextAtItsEdges) {
  const struct {
    std::int64_t seconds;
    const char* text;
  } cases[] = {
      {0, "0m"},       {59, "0m"},      {60, "1m"},
      {3599, "59m"},   {3600, "1h0m"},  {86399, "23h59m"},
      {86400, "1d0h"}, {90000, "1d1h"}, {INT64_MAX, "106751991167300d15h"},
  };
  for (const auto& c : cases) EXPECT_EQ(AgeText(c.seconds), c.text) << c.seconds;
}

TEST(StatFormatTest, IsoTimeHeldToFourDigitYears) {
  const struct {
    std::int64_t seconds;
    const char* text;
  } cases[] = {
      {0, "1970-01-01T00:00:00Z"},
      {-1, "1969-12-31T23:59:59Z"},
      {951782400, "2000-02-29T00:00:00Z"},
      {1796083200, "2026-12-01T00:00:00Z"},
      {-62167219200, "0000-01-01T00:00:00Z"},
      {-62167219201, "0000-01-01T00:00:00Z"},
      {INT64_MIN, "0000-01-01T00:00:00Z"},
      {253402300799, "9999-12-31T23:59:59Z"},
      {INT64_MAX, "9999-12-31T23:59:59Z"},
  };
  for (const auto& c : cases) EXPECT_EQ(IsoTime(c.seconds), c.text) << c.seconds;
}

// Destinations without a time (every file of theirs unreadable) come after
// every dated one when sorted by their oldest message; ties go by name.
TEST(StatFormatTest, SortedByOldestUndatedComeLast) {
  QueueStats stats;
  DestinationStats rows[4];
  const struct {
    const char* name;
    bool dated;
    std::int64_t oldest;
  } given[] = {{"undated.example", false, 0},
               {"new.example", true, 2000},
               {"old.example", true, 1000},
               {"Also-new.example", true, 2000}};
  for (int i = 0; i < 4; ++i) {
    rows[i].name = given[i].name;
    rows[i].dated = given[i].dated;
    rows[i].oldest = rows[i].newest = given[i].oldest;
    rows[i].count = 1;
    stats.destinations.push_back(&rows[i]);
  }
  std::string order;
  ViewShape shape;
  shape.sort = SortKey::Oldest;
  for (const DestinationStats* row : MakeView(stats, shape).shown) order += std::string(row->name) + " ";
  EXPECT_EQ(order, "old.example Also-new.example new.example undated.example ");
}

TEST(NameTextTest, EachOutputShowsANameOnlyAsAName) {
  const struct {
    std::string name;
    std::string shown;  // the table's
    std::string check;  // a check's lines
    std::string csv;
    bool utf8;
  } cases[] = {
      {"mail.example", "mail.example", "mail.example", "mail.example", true},
      {"caf\xc3\xa9.example", "caf\xc3\xa9.example", "caf\xc3\xa9.example", "caf\xc3\xa9.example", true},
      {"a\tb\x1b[31m\x7f", "a?b?[31m?", "a?b?[31m?", "a\tb\x1b[31m\x7f", true},
      {"c1\xc2\x9b"
       "31m",
       "c1?31m", "c1?31m",
       "c1\xc2\x9b"
       "31m",
       true},
      {"a\xe2\x80\xa8"
       "b\xe2\x80\xa9",
       "a?b?", "a?b?",
       "a\xe2\x80\xa8"
       "b\xe2\x80\xa9",
       true},
      {"bad\xff\xfe", "bad??", "bad??", "bad\xef\xbf\xbd\xef\xbf\xbd", false},
      {"surrogate\xed\xa0\x80", "surrogate???", "surrogate???",
       "surrogate\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd", false},
      {"overlong\xc0\xaf", "overlong??", "overlong??", "overlong\xef\xbf\xbd\xef\xbf\xbd", false},
      {"cut\xe2\x80", "cut??", "cut??", "cut\xef\xbf\xbd\xef\xbf\xbd", false},
      {"(total)", "?total)", "?total)", "'(total)", true},  // the tool's own rows start with (
      {"in(side)", "in(side)", "in(side)", "in(side)", true},
      {"x| a=1;;;0", "x| a=1;;;0", "x? a=1;;;0", "x| a=1;;;0", true},
      {"=cmd|' /C calc'!A0", "=cmd|' /C calc'!A0", "=cmd?' /C calc'!A0", "'=cmd|' /C calc'!A0", true},
      {"+1", "+1", "+1", "'+1", true},
      {"-1", "-1", "-1", "'-1", true},
      {"@SUM(1)", "@SUM(1)", "@SUM(1)", "'@SUM(1)", true},
      {"\tx", "?x", "?x", "'\tx", true},
      {"\rx", "?x", "?x", "'\rx", true},
      {"a=b", "a=b", "a=b", "a=b", true},
      // A right-to-left override makes "gnp.exe" read backwards; zero-width
      // characters, direction marks, isolates and the byte-order mark make
      // one name look like another: shown, checked and in CSV as '?'.
      {"evil\xe2\x80\xaegnp.exe", "evil?gnp.exe", "evil?gnp.exe", "evil?gnp.exe", true},
      {"a\xe2\x80\x8b"
       "b\xe2\x80\x8f"
       "c\xe2\x81\xa6"
       "d\xe2\x81\xa9"
       "e\xef\xbb\xbf",
       "a?b?c?d?e?", "a?b?c?d?e?", "a?b?c?d?e?", true},
      // Letters beside them stay: a word joiner (U+2060) and an Arabic
      // name are no format trick.
      {"x\xe2\x81\xa0y", "x\xe2\x81\xa0y", "x\xe2\x81\xa0y", "x\xe2\x81\xa0y", true},
      {"\xd9\x85\xd8\xab\xd8\xa7\xd9\x84.example", "\xd9\x85\xd8\xab\xd8\xa7\xd9\x84.example",
       "\xd9\x85\xd8\xab\xd8\xa7\xd9\x84.example", "\xd9\x85\xd8\xab\xd8\xa7\xd9\x84.example", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ShownName(c.name), c.shown) << c.name;
    EXPECT_EQ(CheckName(c.name), c.check) << c.name;
    EXPECT_EQ(CsvText(c.name), c.csv) << c.name;
    EXPECT_EQ(IsUtf8(c.name), c.utf8) << c.name;
  }
}

}  // namespace

// Text written a piece at a time (to a console, which takes characters)
// keeps the start of a character that the next piece may complete, and
// only that.
TEST(NameTextTest, UnfinishedCharacterAtTheEnd) {
  const struct {
    const char* text;
    std::size_t keptFrom;
  } cases[] = {
      {"m\xc3\xbcnchen", 8},    // whole
      {"m\xc3", 1},             // a two-byte character's lead
      {"x\xe5\x8c", 1},         // two of a three-byte character's bytes
      {"x\xf0\x9f\x98", 1},     // three of four
      {"x\xe5\x8c\x97", 4},     // all three: whole
      {"caf\xe9", 3},           // a lead that wants two more: may be completed yet
      {"x\x9f", 2},             // a lone continuation byte: nothing can complete it
      {"x\xc0", 2},             // a byte no UTF-8 character starts with
      {"\xbf\xbf\xbf\xbf", 4},  // continuation bytes only
      {"", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(utf8::UnfinishedTail(c.text), c.keptFrom) << c.text;
}
