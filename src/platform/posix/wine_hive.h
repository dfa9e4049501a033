// Reading Wine's text registry hive (system.reg) the way the Windows
// registry calls would see it from a 32-bit program.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace wine_hive {

// The longest line kept. A value the tool needs is a few KB at most; a
// longer line is skipped whole without ever being held, so memory stays
// bounded whatever the hive holds.
constexpr std::size_t kMaxLineLength = 1 << 20;

// A hive's lines one by one, without their line ends, read in blocks
// through the caller's function.
class LineReader {
 public:
  // Fills up to `size` bytes of `buffer`; returns how many, 0 at the end.
  using ReadBytes = std::function<std::size_t(char* buffer, std::size_t size)>;

  explicit LineReader(ReadBytes read);

  // The next line of at most kMaxLineLength bytes, a CR before its LF
  // dropped. False at the end.
  bool Next(std::string* line) { return Take(line, kMaxLineLength, false); }

  // The next line when it has at most `most` bytes. A longer one ends the
  // reading there, unread: a file that does not start as a hive is not
  // read through.
  bool NextWithin(std::string* line, std::size_t most) { return Take(line, most, true); }

  // How many lines, counting skipped ones, came before the last delivered.
  std::size_t LinesBefore() const { return linesBefore_; }

 private:
  bool Fill();
  bool Take(std::string* line, std::size_t most, bool giveUp);

  ReadBytes read_;
  std::vector<char> buffer_;
  std::size_t position_ = 0;
  std::size_t length_ = 0;
  bool atEnd_ = false;
  std::size_t linesRead_ = 0;
  std::size_t linesBefore_ = 0;
};

// Reads from text held in memory (a test's hive, a fuzzer's input).
LineReader::ReadBytes ReadFromText(std::string_view text);

// The value lines of one key: each value's name (unescaped) and its data as
// written after the "=" (continuation lines joined).
struct KeyValues {
  std::vector<std::pair<std::string, std::string>> values;
};

// One key and every key below it, from one pass over a hive: a program
// keeps its settings in one branch, so one pass serves all its lookups.
struct Branch {
  bool isHive = false;  // the text was a Wine hive at all
  bool win64 = false;   // its header said "#arch=win64"
  std::string root;     // the key asked for, as the 32-bit view shows it
  // Each section at or below root.
  std::vector<std::pair<std::string, KeyValues>> keys;
};

// Reads the branch of the key `path` (single backslashes, any letter case).
// A hive marked "#arch=win64" shows a path under "Software" through
// "Software\Wow6432Node", as a 32-bit program sees it.
void LoadBranch(LineReader& hive, const std::string& path, Branch* branch);

// Whether `path` lies at or below the branch's root, so the branch alone
// says whether it exists.
bool BranchCovers(const Branch& branch, const std::string& path);

// Collects the values of the key `path`, which the branch covers. False when
// the hive holds no such key (a key that exists only through its subkeys has
// no values, yet exists).
bool FindKey(const Branch& branch, const std::string& path, KeyValues* key);

// Splits a value line of a key, "name"=data or @=data, into the unescaped
// name (empty for "@") and the data text. False for anything else.
bool ParseValueLine(std::string_view line, std::string* name, std::string* data);

// Turns a value's data text into the bytes RegQueryValueExA delivers.
// False when the data is malformed, so the value counts as absent.
bool DecodeValueData(const std::string& data, std::string* bytes);

// The data text of the value `name` (any letter case; empty for the default
// value "@"), or null when the key has no such value. A later line wins.
const std::string* FindValue(const KeyValues& key, const std::string& name);

}  // namespace wine_hive
