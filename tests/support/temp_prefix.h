// A throw-away Wine-style prefix for tests: system.reg, dosdevices/c: and a
// queue under drive_c, removed again when the test ends.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

namespace fs = std::filesystem;

// Builds the text of a Wine system.reg. Values are given as Wine writes
// their data: "\"text\"", "dword:00000001", "hex(2):41,00,00,00" and so on.
class HiveText {
 public:
  explicit HiveText(bool win64 = true);
  HiveText& Key(const std::string& path);  // path with single backslashes
  HiveText& Value(const std::string& name, const std::string& data);
  HiveText& Line(const std::string& line);  // anything, as it stands
  std::string Text() const { return text_; }

 private:
  std::string text_;
};

// A Wine quoted string for `text`, with backslashes and quotes escaped.
std::string Quoted(const std::string& text);

// The hive a 64-bit prefix holds for a server whose connector root is
// `root` (a Windows path); no root value when `root` is empty.
std::string ServerHive(const std::string& root);

class TempPrefix {
 public:
  TempPrefix();
  ~TempPrefix();
  TempPrefix(const TempPrefix&) = delete;
  TempPrefix& operator=(const TempPrefix&) = delete;

  const fs::path& Root() const { return root_; }
  fs::path DriveC() const { return root_ / "drive_c"; }
  fs::path Temp() const { return root_ / "tmp"; }

  void WriteHive(const std::string& text) const;
  // The standard layout: the connector root C:\Tarnwick\Queues in the hive,
  // and its queue directory created. Returns the queue directory.
  fs::path UseStandardQueue() const;
  fs::path QueueDirectory() const;
  void AddCommandFile(const std::string& name, const std::string& content) const;

 private:
  fs::path root_;
};

// Writes bytes to a file, replacing it.
void WriteFile(const fs::path& path, const std::string& bytes);
std::string ReadFile(const fs::path& path);

}  // namespace testing_support
