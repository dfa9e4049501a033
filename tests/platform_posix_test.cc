// The POSIX side of the platform layer against a temporary Wine prefix:
// drive letters, letter case in paths, enumeration order, text-mode reading.
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "support/temp_prefix.h"

namespace {

using testing_support::TempPrefix;
using testing_support::WriteFile;
namespace fs = std::filesystem;

class PlatformPosixTest : public ::testing::Test {
 protected:
  void SetUp() override { setenv("WINEPREFIX", prefix_.Root().c_str(), 1); }
  void TearDown() override { unsetenv("WINEPREFIX"); }

  std::vector<std::string> List(const std::string& pattern) {
    std::vector<std::string> names;
    const char* name = nullptr;
    platform::Listing* listing = platform::FindFirstEntry(pattern.c_str(), &name);
    if (!listing) return names;
    do names.push_back(name);
    while (platform::FindNextEntry(listing, &name));
    platform::CloseListing(listing);
    return names;
  }

  std::string ReadAll(const std::string& path, int size = 100) {
    platform::TextFile* file = platform::OpenTextFile(path.c_str());
    if (!file) return "<cannot open>";
    std::string lines;
    std::vector<char> buffer(size);
    while (platform::ReadTextLine(file, buffer.data(), size)) lines += std::string(buffer.data()) + "|";
    platform::CloseTextFile(file);
    return lines;
  }

  TempPrefix prefix_;
};

TEST_F(PlatformPosixTest, EnumerationMatchesAnyCaseAndAnyKindInUpperCaseOrder) {
  const fs::path dir = prefix_.DriveC() / "Q";
  fs::create_directories(dir / "sub.mai");
  for (const char* name : {"b.MAI", "a.mai", "_x.MAI", "C.Mai", "a.MAIL", "notes.txt", "Z.MAI", "mai",
                           "abcdefghZ.MAI", "ABCDEFGHa.mai", "twin.MAI", "TWIN.MAI"})
    WriteFile(dir / name, "");
  fs::create_symlink("nowhere", dir / "link.MAI");
  EXPECT_EQ(List("C:\\Q\\*.MAI"),
            (std::vector<std::string>{"a.mai", "ABCDEFGHa.mai", "abcdefghZ.MAI", "b.MAI", "C.Mai", "link.MAI",
                                      "sub.mai", "TWIN.MAI", "twin.MAI", "Z.MAI", "_x.MAI"}));
  EXPECT_EQ(List("c:\\q\\*.mai").size(), 11u);
  EXPECT_TRUE(List("C:\\Q\\*.none").empty());
  EXPECT_TRUE(List("C:\\Missing\\*.MAI").empty());
}

TEST_F(PlatformPosixTest, PathsResolveThroughTheDriveWithoutRegardToCase) {
  fs::create_directories(prefix_.DriveC() / "Tarnwick" / "Queues");
  WriteFile(prefix_.DriveC() / "Tarnwick" / "Queues" / "m.MAI", "line\n");
  for (const char* path : {"C:\\Tarnwick\\Queues\\m.MAI", "c:\\TARNWICK\\queues\\M.mai",
                           "C:/Tarnwick/Queues/m.MAI", "C:\\..\\..\\Tarnwick\\.\\Queues\\x\\..\\m.MAI",
                           "C:\\\\Tarnwick\\\\Queues\\m.MAI"})
    EXPECT_EQ(ReadAll(path), "line\n|") << path;
  EXPECT_EQ(ReadAll("D:\\Tarnwick\\Queues\\m.MAI"), "<cannot open>");
  const std::string host = (prefix_.DriveC() / "Tarnwick" / "Queues" / "m.MAI").string();
  EXPECT_EQ(ReadAll(host), "line\n|");
}

TEST_F(PlatformPosixTest, TextModeReading) {
  using std::string_literals::operator""s;
  struct Case {
    std::string bytes;
    int size;
    std::string lines;
  };
  const Case cases[] = {
      {"a\r\nb\r\n", 100, "a\n|b\n|"},
      {"a\r\r\nb\rc", 100, "a\r\n|b\rc|"},
      {"end\r", 100, "end\r|"},
      {"a\x1a" "b\n", 100, "a|"},
      {"\x1a", 100, ""},
      {"abcdefgh\n", 4, "abc|def|gh\n|"},
      {"ab\ncd", 3, "ab|\n|cd|"},
      {"x\0y\n"s, 100, "x|"},
  };
  for (const Case& c : cases) {
    WriteFile(prefix_.DriveC() / "t.MAI", c.bytes);
    EXPECT_EQ(ReadAll("C:\\t.MAI", c.size), c.lines);
  }
}

TEST_F(PlatformPosixTest, OnlyRegularFilesAreRead) {
  fs::create_directories(prefix_.DriveC() / "d.MAI");
  ASSERT_EQ(std::system(("mkfifo '" + (prefix_.DriveC() / "f.MAI").string() + "'").c_str()), 0);
  WriteFile(prefix_.DriveC() / "target", "via link\n");
  fs::create_symlink("target", prefix_.DriveC() / "l.MAI");
  EXPECT_EQ(ReadAll("C:\\d.MAI"), "<cannot open>");
  EXPECT_EQ(ReadAll("C:\\f.MAI"), "<cannot open>");
  EXPECT_EQ(ReadAll("C:\\l.MAI"), "via link\n|");
}

TEST_F(PlatformPosixTest, TemporaryFolderEndsInASeparator) {
  const char* saved = std::getenv("TMPDIR");
  const std::string keep = saved ? saved : "";
  setenv("TMPDIR", "/var/tmp", 1);
  EXPECT_EQ(platform::TemporaryFolder(), "/var/tmp/");
  setenv("TMPDIR", "/var/tmp/", 1);
  EXPECT_EQ(platform::TemporaryFolder(), "/var/tmp/");
  setenv("TMPDIR", "", 1);
  EXPECT_EQ(platform::TemporaryFolder(), "/tmp/");
  if (saved) setenv("TMPDIR", keep.c_str(), 1); else unsetenv("TMPDIR");
}

}  // namespace

namespace {

TEST(PlatformListingTest, FileThatVanishesAfterTheListingCannotBeOpened) {
  TempPrefix prefix;
  setenv("WINEPREFIX", prefix.Root().c_str(), 1);
  WriteFile(prefix.DriveC() / "a.MAI", "x\n");
  WriteFile(prefix.DriveC() / "b.MAI", "y\n");
  const char* name = nullptr;
  platform::Listing* listing = platform::FindFirstEntry("C:\\*.MAI", &name);
  ASSERT_NE(listing, nullptr);
  fs::remove(prefix.DriveC() / "b.MAI");
  std::vector<bool> opened;
  do {
    platform::TextFile* file = platform::OpenTextFile((std::string("C:\\") + name).c_str());
    opened.push_back(file != nullptr);
    if (file) platform::CloseTextFile(file);
  } while (platform::FindNextEntry(listing, &name));
  platform::CloseListing(listing);
  EXPECT_EQ(opened, (std::vector<bool>{true, false}));
  unsetenv("WINEPREFIX");
}

}  // namespace
