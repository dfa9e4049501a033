// twqueuestat run as a program on a temporary prefix whose command files
// have known last-write times, so that ages, buckets, timestamps and what
// each filter takes are known.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "support/temp_prefix.h"
#include "support/tool_run.h"

namespace testing_support {

constexpr std::int64_t kMinute = 60, kHour = 3600, kDay = 86400;

inline std::string Iso(std::int64_t when) {
  const std::time_t time = static_cast<std::time_t>(when);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", std::gmtime(&time));
  return text;
}

// Fields of RFC 4180 text: quoted fields with doubled quotes, CRLF lines.
inline std::vector<std::vector<std::string>> ParseCsv(const std::string& text) {
  std::vector<std::vector<std::string>> lines(1, std::vector<std::string>(1));
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    std::string& field = lines.back().back();
    if (quoted) {
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        field += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      lines.back().emplace_back();
    } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      ++i;
      lines.emplace_back(1);
    } else {
      field += c;
    }
  }
  if (lines.back().size() == 1 && lines.back()[0].empty()) lines.pop_back();
  return lines;
}

class StatTest : public ::testing::Test {
 protected:
  void SetUp() override {
    prefix_.UseStandardQueue();
    now_ = static_cast<std::int64_t>(std::time(nullptr));
    // a.example: three ages in three buckets; B.example: days old, one
    // status out of range; c.example: the most messages, the newest;
    // one file without a destination.
    Add("a1.MAI", "DomainName=a.example\nStatusCode=0\n", now_ - 2 * kMinute);
    Add("a2.MAI", "DomainName=a.example\nStatusCode=3\n", now_ - 30 * kMinute);
    Add("a3.MAI", "DomainName=A.EXAMPLE\nStatusCode=4\n", now_ - 3 * kHour);
    Add("b1.MAI", "DomainName=B.example\nStatusCode=10\n", now_ - 5 * kDay);
    Add("b2.MAI", "DomainName=b.example\nStatusCode=99\n", now_ - 4 * kDay);
    for (int i = 0; i < 4; ++i)
      Add("c" + std::to_string(i) + ".MAI", "DomainName=c.example\n", now_ - 6 * kMinute);
    Add("u.MAI", "From=someone@example.org\n", now_ - kMinute);
  }

  void Add(const std::string& name, const std::string& content, std::int64_t when) {
    prefix_.AddCommandFile(name, content);
    const fs::path path = prefix_.QueueDirectory() / name;
    ASSERT_EQ(std::system(("touch -d @" + std::to_string(when) + " " + ShellQuoted(path.string())).c_str()),
              0);
  }

  ToolRun Stat(const std::string& arguments, ToolOptions options = {}) {
    options.stat = true;
    options.arguments = arguments;
    return RunTool(prefix_, options);
  }

  TempPrefix prefix_;
  std::int64_t now_ = 0;
};

}  // namespace testing_support
