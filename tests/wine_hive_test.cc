/*
 * Tests the hive reader in two parts: decoding one value's data into the bytes a registry call
 * would return, and looking up keys and values in hive text built with HiveText. Each lookup runs
 * the text through LineReader, LoadBranch, FindKey and FindValue in that order, so a key is only
 * found after its branch has been loaded. The lookup tests cover the 32-bit view of Software in a
 * 64-bit hive, names matched in any letter case, joined continuation lines, escaped section names,
 * overlong lines and text that does not start with the signature.
 */
#include "platform/posix/wine_hive.h"

#include <gtest/gtest.h>

#include <cstring>

#include "support/temp_prefix.h"

namespace {

using testing_support::HiveText;

// data is the text after a value's equals sign, and ok says whether decoding should succeed; bytes
// is compared only when ok is true.
struct DecodeCase {
  const char* data;
  bool ok;
  std::string bytes;
};

// gtest prints the parameter with this, so a failing case shows only its validity here; the data
// itself comes from the << c.data on each expectation.
void PrintTo(const DecodeCase& c, std::ostream* os) { *os << (c.ok ? "valid" : "invalid"); }

class DecodeValueDataTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeValueDataTest, GivesTheBytesTheRegistryCallDelivers) {
  const DecodeCase& c = GetParam();
  std::string bytes;
  EXPECT_EQ(wine_hive::DecodeValueData(c.data, &bytes), c.ok) << c.data;
  // When decoding fails, nothing is expected of what was left in bytes.
  if (c.ok) {
    EXPECT_EQ(bytes, c.bytes) << c.data;
  }
}

using std::string_literals::operator""s;

// Worked cases: "\1012" reads at most three octal digits, giving 'A' then '2'; "\x00e9" becomes
// the byte e9, while "\x263a" and the UTF-8 smiley fall outside one byte and become '?';
// dword:12345678 is stored little-endian as 78 56 34 12, and nine digits fail; hex(1) bytes
// 43,00,3a,00,00,00 narrow to "C:\0", and an odd trailing byte is dropped with no terminator
// added. gtest names may hold only letters, digits and underscores, so each case is named by its
// index.
INSTANTIATE_TEST_SUITE_P(
    Formats, DecodeValueDataTest,
    ::testing::Values(
        DecodeCase{R"("C:\\Queues")", true, "C:\\Queues\0"s}, DecodeCase{R"("")", true, "\0"s},
        DecodeCase{R"(str:"a")", true, "a\0"s}, DecodeCase{R"(str(2):"%TEMP%")", true, "%TEMP%\0"s},
        DecodeCase{R"(str(7):"x")", true, "x\0"s}, DecodeCase{R"("say \"hi\"")", true, "say \"hi\"\0"s},
        DecodeCase{R"("\a\b\t\n\v\f\r\e")", true, "\a\b\t\n\v\f\r\x1b\0"s},
        DecodeCase{R"("a\0b")", true, "a\0b\0"s}, DecodeCase{R"("\101\1012")", true, "AA2\0"s},
        DecodeCase{R"("\x41\x00e9\x263a\xq")", true, "A\xe9?xq\0"s},
        DecodeCase{"\"caf\xc3\xa9 \xe2\x98\xba\"", true, "caf\xe9 ?\0"s},
        DecodeCase{R"("unterminated)", false, ""}, DecodeCase{R"("trailing" junk)", false, ""},
        DecodeCase{"dword:00000001", true, "\x01\0\0\0"s},
        DecodeCase{"dword:12345678", true, "\x78\x56\x34\x12"s}, DecodeCase{"dword:1", true, "\x01\0\0\0"s},
        DecodeCase{"dword:123456789", false, ""}, DecodeCase{"dword:", false, ""},
        DecodeCase{"dword:zz", false, ""}, DecodeCase{"hex:", true, ""},
        DecodeCase{"hex:01,ff, 7", true, "\x01\xff\x07"s}, DecodeCase{"hex:01,,02", false, ""},
        DecodeCase{"hex:123", false, ""}, DecodeCase{"hex(1):43,00,3a,00,00,00", true, "C:\0"s},
        DecodeCase{"hex(2):41,00,3a,26,00,00", true, "A?\0"s},
        DecodeCase{"hex(7):61,00,00,00,00,00", true, "a\0\0"s},
        DecodeCase{"hex(b):01,02,03,04,05,06,07,08", true, "\x01\x02\x03\x04\x05\x06\x07\x08"s},
        DecodeCase{"hex(1):41,00,42", true, "A"}, DecodeCase{"hex(:01", false, ""},
        DecodeCase{"qword:1", false, ""}, DecodeCase{"", false, ""}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

std::string LookUp(const std::string& hive, const std::string& path, const std::string& value,
                   bool* keyFound) {
  wine_hive::LineReader reader(wine_hive::ReadFromText(hive));
  wine_hive::Branch branch;
  wine_hive::LoadBranch(reader, path, &branch);
  wine_hive::KeyValues key;
  *keyFound = wine_hive::FindKey(branch, path, &key);
  const std::string* data = wine_hive::FindValue(key, value);
  return data ? *data : "<none>";
}

// In a 64-bit hive, a path under Software is read from Software\Wow6432Node, so the 32-bit copy
// wins. Naming Wow6432Node directly then finds nothing.
TEST(HiveKeyTest, Win64HiveShowsSoftwareThroughTheThirtyTwoBitView) {
  const std::string hive = HiveText(true)
                               .Key("Software\\Tarnwick\\Tarnwick")
                               .Value("Where", "\"64-bit view\"")
                               .Key("Software\\Wow6432Node\\Tarnwick\\Tarnwick")
                               .Value("Where", "\"32-bit view\"")
                               .Key("System\\Other")
                               .Value("Where", "\"system\"")
                               .Text();
  bool found = false;
  EXPECT_EQ(LookUp(hive, "SOFTWARE\\tarnwick\\TARNWICK", "where", &found), "\"32-bit view\"");
  EXPECT_TRUE(found);
  EXPECT_EQ(LookUp(hive, "System\\Other", "Where", &found), "\"system\"");
  EXPECT_EQ(LookUp(hive, "Software\\Wow6432Node\\Tarnwick\\Tarnwick", "Where", &found), "<none>");
}

// Only a first component that is exactly Software is redirected; SoftwareX is read as named.
TEST(HiveKeyTest, OnlySoftwareItselfGoesThroughTheThirtyTwoBitView) {
  const std::string hive = HiveText(true)
                               .Key("SoftwareX\\K")
                               .Value("Where", "\"as named\"")
                               .Key("Software\\Wow6432Node\\X\\K")
                               .Value("Where", "\"wrong\"")
                               .Text();
  bool found = false;
  EXPECT_EQ(LookUp(hive, "SoftwareX\\K", "Where", &found), "\"as named\"");
  EXPECT_TRUE(found);
}

// HiveText(false) builds a 32-bit hive, where no path is redirected.
TEST(HiveKeyTest, Win32HiveTakesPathsAsGiven) {
  const std::string hive =
      HiveText(false).Key("Software\\Tarnwick\\Tarnwick").Value("Where", "\"plain\"").Text();
  bool found = false;
  EXPECT_EQ(LookUp(hive, "SOFTWARE\\Tarnwick\\Tarnwick", "Where", &found), "\"plain\"");
}

// A key that appears only as a prefix of a deeper section still counts as found, with no values.
// The match must end at a backslash, so "Bx" is not found.
TEST(HiveKeyTest, KeyWithOnlySubkeysExistsWithoutValues) {
  const std::string hive = HiveText().Key("Software\\Wow6432Node\\A\\B\\C").Value("v", "\"x\"").Text();
  bool found = false;
  EXPECT_EQ(LookUp(hive, "Software\\A\\B", "v", &found), "<none>");
  EXPECT_TRUE(found);
  LookUp(hive, "Software\\A\\Bx", "v", &found);
  EXPECT_FALSE(found);
}

// The three Long lines join into "hex:01,02,03,04,05": the backslashes and leading spaces are
// dropped. Of two names that differ only in case, the later one wins. A trailing carriage return
// is stripped, and lines it cannot read are skipped.
TEST(HiveKeyTest, ReadsWhatWineWritesAndSkipsWhatItCannotRead) {
  const std::string hive = HiveText()
                               .Key("Software\\Wow6432Node\\K")
                               .Line("#class=\"x\"")
                               .Line(";comment=\"no\"")
                               .Value("@", "\"default\"")
                               .Line("no equals sign here")
                               .Line("\"broken=\"x\"")
                               .Value("Long", "hex:01,02,\\")
                               .Line("  03,04,\\")
                               .Line("  05")
                               .Value("Twice", "\"first\"")
                               .Value("twice", "\"second\"")
                               .Value("Quote\"d", "dword:00000002")
                               .Line("\"Windows\"=\"crlf\"\r")
                               .Text();
  bool found = false;
  EXPECT_EQ(LookUp(hive, "Software\\K", "", &found), "\"default\"");
  EXPECT_EQ(LookUp(hive, "Software\\K", "LONG", &found), "hex:01,02,03,04,05");
  EXPECT_EQ(LookUp(hive, "Software\\K", "TWICE", &found), "\"second\"");
  EXPECT_EQ(LookUp(hive, "Software\\K", "quote\"d", &found), "dword:00000002");
  EXPECT_EQ(LookUp(hive, "Software\\K", "Windows", &found), "\"crlf\"");
  EXPECT_EQ(LookUp(hive, "Software\\K", "broken", &found), "<none>");
}

// In section names the file doubles backslashes and escapes ']'; the text after the closing
// bracket is ignored.
TEST(HiveKeyTest, SectionNamesAreUnescaped) {
  const std::string hive =
      HiveText().Line("[Software\\\\Wow6432Node\\\\Odd\\]Name] 1").Value("v", "\"x\"").Text();
  bool found = false;
  EXPECT_EQ(LookUp(hive, "Software\\Odd]Name", "v", &found), "\"x\"");
}

// Memory stays bounded whatever the hive holds: a line past the bound is
// skipped whole, and so is a value whose joined lines grow past it.
TEST(HiveKeyTest, OverlongLinesAreSkipped) {
  // The skipped header line takes the section with it, so "v" has no key to belong to. "Long"
  // starts just under the bound and grows past it as its lines are joined.
  const std::string huge(wine_hive::kMaxLineLength + 1, 'h');
  const std::string hive =
      HiveText()
          .Line("[Software\\\\Wow6432Node\\\\K] 1 " + huge)
          .Value("v", "\"inside the skipped section\"")
          .Key("Software\\Wow6432Node\\Wanted")
          .Line(huge)
          .Value("Long", "hex:" + std::string(wine_hive::kMaxLineLength - 10, '0') + ",\\")
          .Line("  01,\\")
          .Line("  " + std::string(100, '2'))
          .Value("Root", "\"C:\\\\Queues\"")
          .Text();
  bool found = false;
  EXPECT_EQ(LookUp(hive, "Software\\Wanted", "Root", &found), "\"C:\\\\Queues\"");
  EXPECT_TRUE(found);
  EXPECT_EQ(LookUp(hive, "Software\\Wanted", "Long", &found), "<none>");
  EXPECT_EQ(LookUp(hive, "Software\\K", "v", &found), "<none>");
  // A first line past the bound is no signature: not a hive at all.
  EXPECT_EQ(LookUp(huge + "\n" + hive, "Software\\Wanted", "Root", &found), "<none>");
  EXPECT_FALSE(found);
}

TEST(HiveKeyTest, NotAWineHiveHasNoKeys) {
  // Only the exact "WINE REGISTRY Version 2" line is a signature: empty text, REGEDIT4, version 1,
  // and trailing words are all rejected.
  for (const std::string hive : {"", "REGEDIT4\n[Software\\Wow6432Node\\K]\n\"v\"=\"x\"\n",
                                 "WINE REGISTRY Version 1\n[Software\\\\K]\n\"v\"=\"x\"\n",
                                 "WINE REGISTRY Version 2 and more\n[Software\\\\K]\n\"v\"=\"x\"\n"}) {
    // found starts true, so the test proves LookUp clears it.
    bool found = true;
    EXPECT_EQ(LookUp(hive, "Software\\K", "v", &found), "<none>");
    EXPECT_FALSE(found);
  }
}

// A file whose first line is not the signature is read no further: gigabytes
// of zeros cost one block, not a pass to their end.
TEST(HiveKeyTest, FileThatDoesNotStartAsAHiveIsNotReadThrough) {
  std::size_t served = 0;
  // The callback serves zero-filled blocks and signals the end only after 2 GB, while served
  // counts every byte read, which must stay within 1 MiB.
  wine_hive::LineReader reader([&served](char* buffer, std::size_t size) {
    std::memset(buffer, 0, size);
    served += size;
    return served > (std::size_t{2} << 30) ? 0 : size;  // 2 GB of zeros
  });
  wine_hive::Branch branch;
  wine_hive::LoadBranch(reader, "Software\\K", &branch);
  EXPECT_FALSE(branch.isHive);
  EXPECT_LE(served, std::size_t{1} << 20);
}

}  // namespace
