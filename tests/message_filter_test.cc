// The filters' own rules: wildcards, durations and state lists, as an
// administrator types them.
#include "stat/scan/message_filter.h"

#include <gtest/gtest.h>

#include <string>

#include "queue/queue_message.h"

namespace {

TEST(MessageFilterTest, DomainPatterns) {
  const struct {
    const char* pattern;
    const char* name;
    bool matches;
  } cases[] = {
      {"stuck.example", "STUCK.Example", true},  // letter case ignored
      {"*.example", "mx.stuck.example", true},
      {"*.example", "example", false},
      {"*", "anything", true},
      {"*", "", true},
      {"a?c", "abc", true},
      {"a?c", "ac", false},
      {"*stuck*", "really-stuck-here.example", true},
      {"*.*.example", "a.example", false},
      {"*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaac", false},  // no runaway backtracking
      {"", "x", false},
      // ? is one character, whatever its length in UTF-8; one byte of a
      // name that is not UTF-8.
      {"?.example", "\xc3\xbc.example", true},
      {"??.example", "\xc3\xbc.example", false},
      {"?.example", "\xf0\x9f\x93\xa7.example", true},
      {"a?c",
       "a\xff"
       "c",
       true},
      {"a??c",
       "a\xc3"
       "c",
       false},
      {"*?.example", "\xe2\x82\xac.example", true},
  };
  for (const auto& test : cases)
    EXPECT_EQ(DomainMatches(test.pattern, test.name), test.matches) << test.pattern << " " << test.name;
}

TEST(MessageFilterTest, Durations) {
  const struct {
    const char* text;
    std::int64_t seconds;  // -1: refused
  } cases[] = {
      {"90s", 90},
      {"45m", 2700},
      {"6h", 21600},
      {"2d", 172800},
      {"1h30m", 5400},
      {"0s", 0},
      {"6", -1},
      {"", -1},
      {"2w", -1},
      {"h", -1},
      {"-5m", -1},
      {"5 m", -1},
      {"1.5h", -1},
      {"5m3", -1},
      {"9999999999s", -1},
      {"999999999d", -1},
      // At most a year.
      {"366d", 366 * 86400},
      {"366d1s", -1},
      {"31622400s", 31622400},
  };
  for (const auto& test : cases) {
    std::int64_t seconds = -1;
    std::string problem;
    const bool parsed = ParseDuration(test.text, &seconds, &problem);
    EXPECT_EQ(parsed, test.seconds >= 0) << test.text;
    if (parsed) {
      EXPECT_EQ(seconds, test.seconds) << test.text;
    } else {
      EXPECT_NE(problem, "") << test.text;
    }
  }
}

TEST(MessageFilterTest, StateLists) {
  QueueMessage file;
  auto seen = [&file](std::int32_t code, bool named, UnprocessedKind kind) {
    file.statusCode = code;
    return SeenMessage{file, named, kind, {}, 0};
  };
  MessageFilter filter;
  std::string problem;
  ASSERT_TRUE(ParseStateList("0,3-5,Unreadable", &filter, &problem)) << problem;
  ASSERT_TRUE(ParseStateList("99", &filter, &problem)) << problem;  // --state given twice: either
  const struct {
    std::int32_t code;
    bool named;
    UnprocessedKind kind;
    bool matches;
  } cases[] = {
      {0, true, UnprocessedKind::NoDestination, true},
      {3, true, UnprocessedKind::NoDestination, true},
      {5, true, UnprocessedKind::NoDestination, true},
      {6, true, UnprocessedKind::NoDestination, false},
      {99, true, UnprocessedKind::NoDestination, true},
      // A file that names no destination has no state: only its kind counts.
      {0, false, UnprocessedKind::NoDestination, false},
      {0, false, UnprocessedKind::Unreadable, true},
  };
  for (const auto& test : cases)
    EXPECT_EQ(Matches(filter, seen(test.code, test.named, test.kind)), test.matches)
        << test.code << " " << test.named << " " << static_cast<int>(test.kind);
  EXPECT_EQ(FiltersInWords(filter), "state 0,3-5,Unreadable,99");

  for (const char* refused : {"", "5-3", "3-", "-3", "0,,1", "waiting", "1;2"}) {
    MessageFilter other;
    EXPECT_FALSE(ParseStateList(refused, &other, &problem)) << refused;
  }
  MessageFilter all;
  ASSERT_TRUE(ParseStateList("unprocessed", &all, &problem));
  for (int kind = 0; kind < kUnprocessedKinds; ++kind)
    EXPECT_TRUE(Matches(all, seen(0, false, static_cast<UnprocessedKind>(kind))));
  EXPECT_FALSE(Matches(all, seen(0, true, UnprocessedKind::NoDestination)));
}

TEST(MessageFilterTest, AgesSplitTheQueue) {
  // --older-than D and --newer-than D take every dated message between
  // them, each once; a message without a queued time, neither.
  QueueMessage file;
  MessageFilter older, newer;
  older.olderThan = newer.newerThan = 3600;
  for (const std::int64_t age : {0LL, 3599LL, 3600LL, 3601LL, 1000000LL}) {
    const SeenMessage message{file, true, UnprocessedKind::NoDestination, {true, 0}, age};
    EXPECT_NE(Matches(older, message), Matches(newer, message)) << age;
    EXPECT_EQ(Matches(older, message), age >= 3600) << age;
  }
  const SeenMessage undated{file, true, UnprocessedKind::NoDestination, {}, 0};
  EXPECT_FALSE(Matches(older, undated));
  EXPECT_FALSE(Matches(newer, undated));
}

// A file that could not be read, or that the server holds, has a
// destination and a state that are not known: where a pattern or a code
// would decide, the filter cannot tell; by age alone, it can.
TEST(MessageFilterTest, WhatCouldNotBeReadCannotBeToldByNameOrState) {
  QueueMessage file;
  MessageFilter byDomain, byCode, byAge, byKind;
  byDomain.domains = {"*.example"};
  std::string problem;
  ASSERT_TRUE(ParseStateList("3", &byCode, &problem));
  byAge.olderThan = 60;
  ASSERT_TRUE(ParseStateList("busy", &byKind, &problem));
  for (const UnprocessedKind kind : {UnprocessedKind::Unreadable, UnprocessedKind::Busy}) {
    const SeenMessage seen{file, false, kind, {true, 0}, 600};
    EXPECT_EQ(Judge(byDomain, seen), Verdict::CannotTell) << static_cast<int>(kind);
    EXPECT_EQ(Judge(byCode, seen), Verdict::CannotTell) << static_cast<int>(kind);
    EXPECT_EQ(Judge(byAge, seen), Verdict::Count) << static_cast<int>(kind);
  }
  EXPECT_EQ(Judge(byKind, {file, false, UnprocessedKind::Busy, {true, 0}, 600}), Verdict::Count);
  // What was read and names no destination is known to match no pattern.
  EXPECT_EQ(Judge(byDomain, {file, false, UnprocessedKind::NoDestination, {true, 0}, 600}),
            Verdict::LeaveOut);
  EXPECT_EQ(Judge(byDomain, {file, false, UnprocessedKind::NotAFile, {true, 0}, 600}), Verdict::LeaveOut);
}

}  // namespace
