// The POSIX side of the platform layer against a temporary Wine prefix:
// drive letters, letter case in paths, enumeration order, and reading the
// files a listing names.
#include "platform/platform.h"

#include <gtest/gtest.h>
#include <liburing.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <tuple>
#include <vector>

#include "platform/posix/host_path.h"
#include "platform/posix/listed_open_posix.h"
#include "platform/posix/listing_posix.h"
#include "support/listing.h"
#include "support/scoped_env.h"
#include "support/temp_prefix.h"

namespace {

using testing_support::ScopedEnv;
using testing_support::TempPrefix;
using testing_support::WriteFile;
namespace fs = std::filesystem;

class PlatformPosixTest : public ::testing::Test {
 protected:
  std::vector<std::string> List(const std::string& pattern) {
    std::vector<std::string> names;
    const char* name = nullptr;
    platform::Listing* listing = testing_support::StartListing(pattern.c_str(), &name);
    if (!listing) return names;
    do names.push_back(name);
    while (platform::FindNextEntry(listing, &name));
    platform::CloseListing(listing);
    return names;
  }

  // Reads `name` through a listing of `directory`, as the scan does; the
  // lines read, each followed by "|".
  static std::string ReadFrom(platform::Listing* listing, const std::string& name, int size = 100) {
    platform::TextFile* file = nullptr;
    if (platform::OpenListedFile(listing, name.c_str(), &file) != platform::OpenResult::Okay)
      return "<cannot open>";
    std::string lines;
    std::vector<char> buffer(size);
    while (platform::ReadTextLine(file, buffer.data(), size)) lines += std::string(buffer.data()) + "|";
    platform::CloseTextFile(file);
    return lines;
  }

  std::string ReadListed(const std::string& directory, const std::string& name, int size = 100) {
    const char* first = nullptr;
    platform::Listing* listing = testing_support::StartListing((directory + "\\*").c_str(), &first);
    if (!listing) return "<no listing>";
    const std::string lines = ReadFrom(listing, name, size);
    platform::CloseListing(listing);
    return lines;
  }

  platform::OpenResult OpenResultOf(const std::string& directory, const std::string& name) {
    const char* first = nullptr;
    platform::Listing* listing = testing_support::StartListing((directory + "\\*").c_str(), &first);
    if (!listing) return platform::OpenResult::OtherError;
    platform::TextFile* file = nullptr;
    const platform::OpenResult result = platform::OpenListedFile(listing, name.c_str(), &file);
    if (result == platform::OpenResult::Okay) platform::CloseTextFile(file);
    platform::CloseListing(listing);
    return result;
  }

  TempPrefix prefix_;
  ScopedEnv wineprefix_{"WINEPREFIX", prefix_.Root().string()};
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
  for (const char* directory : {"C:\\Tarnwick\\Queues", "c:\\TARNWICK\\queues", "C:/Tarnwick/Queues",
                                "C:\\..\\..\\Tarnwick\\.\\Queues\\x\\..", "C:\\\\Tarnwick\\\\Queues"})
    EXPECT_EQ(ReadListed(directory, "m.MAI"), "line\n|") << directory;
  EXPECT_EQ(ReadListed("D:\\Tarnwick\\Queues", "m.MAI"), "<no listing>");
  EXPECT_EQ(ReadListed((prefix_.DriveC() / "Tarnwick" / "Queues").string(), "m.MAI"), "line\n|");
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
      {"a\x1a"
       "b\n",
       100, "a|"},
      {"\x1a", 100, ""},
      {"abcdefgh\n", 4, "abc|def|gh\n|"},
      {"ab\ncd", 3, "ab|\n|cd|"},
      {"x\0y\n"s, 100, "x|"},
  };
  for (const Case& c : cases) {
    WriteFile(prefix_.DriveC() / "t.MAI", c.bytes);
    EXPECT_EQ(ReadListed("C:", "t.MAI", c.size), c.lines);
  }
}

TEST_F(PlatformPosixTest, OnlyRegularFilesAreOpened) {
  using platform::OpenResult;
  const fs::path c = prefix_.DriveC();
  fs::create_directories(c / "d.MAI");
  ASSERT_EQ(std::system(("mkfifo '" + (c / "f.MAI").string() + "'").c_str()), 0);
  ASSERT_EQ(std::system(("cd '" + c.string() +
                         "' && python3 -c \"import socket; "
                         "socket.socket(socket.AF_UNIX).bind('s.MAI')\"")
                            .c_str()),
            0);
  WriteFile(c / "target", "via link\n");
  fs::create_symlink("target", c / "l.MAI");
  fs::create_symlink("/dev/zero", c / "z.MAI");
  fs::create_symlink("nowhere", c / "dangling.MAI");
  fs::create_symlink("target/sub", c / "through-a-file.MAI");
  fs::create_symlink("loop.MAI", c / "loop.MAI");
  const struct {
    const char* name;
    OpenResult result;
  } cases[] = {
      {"l.MAI", OpenResult::Okay},
      {"d.MAI", OpenResult::NotAFile},
      {"f.MAI", OpenResult::NotAFile},
      {"s.MAI", OpenResult::NotAFile},
      {"z.MAI", OpenResult::NotAFile},
      {"dangling.MAI", OpenResult::NotAFile},
      {"missing.MAI", OpenResult::Gone},
      {"../drive_c/target", OpenResult::OtherError},
      // Links that lead nowhere are there, yet no file: not "gone".
      {"through-a-file.MAI", OpenResult::NotAFile},
      {"loop.MAI", OpenResult::NotAFile},
  };
  for (const auto& entry : cases) EXPECT_EQ(OpenResultOf("C:", entry.name), entry.result) << entry.name;
  EXPECT_EQ(ReadListed("C:", "l.MAI"), "via link\n|");
}

// A listed name is one name, taken exactly as the listing gave it: never
// split at a backslash, never resolved again, never matched by case again.
TEST_F(PlatformPosixTest, ListedNamesAreTakenAsThemselves) {
  const fs::path queue = prefix_.DriveC() / "Tarnwick" / "Queues" / "SMTP" / "Outgoing";
  fs::create_directories(queue);
  WriteFile(prefix_.DriveC() / "Tarnwick" / "secret.MAI", "outside the queue\n");
  WriteFile(prefix_.DriveC() / "secret.MAI", "outside the queue\n");
  const std::vector<std::string> names = {
      "..\\..\\..\\secret.MAI",       "..\\secret.MAI", "a\\b.MAI", "twin.MAI", "TWIN.MAI",
      std::string(251, 'n') + ".MAI", "..MAI",          " .MAI"};
  for (const std::string& name : names) WriteFile(queue / name, "I am " + name + "\n");
  const char* name = nullptr;
  platform::Listing* listing =
      testing_support::StartListing("C:\\Tarnwick\\Queues\\SMTP\\Outgoing\\*.MAI", &name);
  ASSERT_NE(listing, nullptr);
  std::vector<std::string> seen;
  do {
    seen.push_back(name);
    EXPECT_EQ(ReadFrom(listing, name, 512), "I am " + std::string(name) + "\n|") << name;
  } while (platform::FindNextEntry(listing, &name));
  platform::CloseListing(listing);
  EXPECT_EQ(seen.size(), names.size());
}

// The server may append to a command file while it is read: the reading
// stops at the size the file had when it was opened, read ahead or not.
TEST_F(PlatformPosixTest, ReadingStopsAtTheSizeWhenOpened) {
  const fs::path file = prefix_.DriveC() / "grows.MAI";
  for (const bool oneAtATime : {false, true}) {
    WriteFile(file, "DomainName=first.example\n");
    const char* name = nullptr;
    platform::Listing* listing = testing_support::StartListing("C:\\*.MAI", &name);
    ASSERT_NE(listing, nullptr);
    if (oneAtATime) listing->StopReadingAhead();
    platform::TextFile* text = nullptr;
    ASSERT_EQ(platform::OpenListedFile(listing, "grows.MAI", &text), platform::OpenResult::Okay);
    {
      std::ofstream append(file, std::ios::binary | std::ios::app);
      append << std::string(200000, 'x') << "\nDomainName=later.example\n";
    }
    std::string lines;
    char buffer[256];
    while (platform::ReadTextLine(text, buffer, sizeof buffer)) lines += buffer;
    platform::CloseTextFile(text);
    platform::CloseListing(listing);
    EXPECT_EQ(lines, "DomainName=first.example\n") << (oneAtATime ? "one at a time" : "read ahead");
  }
}

// A name the listing gave as a file may be a directory by the time it is
// opened: what was opened is looked at again, and it is no file.
TEST_F(PlatformPosixTest, NameSwappedForADirectoryIsNoFile) {
  const fs::path file = prefix_.DriveC() / "swapped.MAI";
  WriteFile(file, "DomainName=gone.example\n");
  const char* name = nullptr;
  platform::Listing* listing = testing_support::StartListing("C:\\*.MAI", &name);
  ASSERT_NE(listing, nullptr);
  listing->StopReadingAhead();  // the read-ahead would have opened the file already
  fs::remove(file);
  fs::create_directory(file);
  platform::TextFile* text = nullptr;
  EXPECT_EQ(platform::OpenListedFile(listing, name, &text), platform::OpenResult::NotAFile);
  platform::CloseListing(listing);
}

// What each failure of an open means: only a name no longer there is gone.
TEST_F(PlatformPosixTest, OpenErrorsMeanWhatTheySay) {
  using platform::OpenResult;
  const struct {
    int error;
    OpenResult result;
  } cases[] = {
      {ENOENT, OpenResult::Gone},          {ENOTDIR, OpenResult::Gone},
      {ELOOP, OpenResult::NotAFile},       {EACCES, OpenResult::Denied},
      {EPERM, OpenResult::Denied},         {EAGAIN, OpenResult::Busy},
      {EIO, OpenResult::OtherError},       {EMFILE, OpenResult::NoDescriptors},
      {ENFILE, OpenResult::NoDescriptors}, {ENOMEM, OpenResult::OtherError},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::ResultOfError(c.error), c.result) << c.error;
  EXPECT_EQ(platform::ErrorText(EACCES), "permission denied");
  EXPECT_EQ(platform::ErrorText(EIO), "input/output error");
}

// Two keys of the server in branches of their own: the branch read for the
// first never answers for the second.
TEST_F(PlatformPosixTest, UnrelatedKeysOfOneHiveAreEachFound) {
  prefix_.WriteHive(testing_support::HiveText()
                        .Key("Software\\Wow6432Node\\A\\One")
                        .Value("v", "\"first\"")
                        .Key("Software\\Wow6432Node\\B\\Two")
                        .Value("w", "\"second\"")
                        .Text());
  for (int round = 0; round < 2; ++round) {
    for (const auto& [path, value, data] :
         {std::tuple<const char*, const char*, std::string>{"Software\\A\\One", "v", "first"},
          {"Software\\B\\Two", "w", "second"}}) {
      platform::RegistryKey* key = platform::OpenMachineKey(path);
      ASSERT_NE(key, nullptr) << path;
      char buffer[32] = {};
      std::uint32_t size = sizeof buffer;
      EXPECT_TRUE(platform::QueryValue(key, value, buffer, &size)) << path;
      EXPECT_EQ(std::string(buffer), data) << path;
      platform::CloseKey(key);
    }
  }
}

// The read-ahead gives each file exactly as one-at-a-time reading does:
// files empty, small, at and past the size it reads ahead, line ends split
// across that size, more files than it keeps in flight.
TEST_F(PlatformPosixTest, ReadAheadGivesWhatOneAtATimeGives) {
  const fs::path dir = prefix_.DriveC() / "Q";
  fs::create_directories(dir);
  const std::vector<std::string> contents = {
      "",
      "DomainName=a.example\r\nStatusCode=3\r\n",
      std::string(8191, 'x') + "\r\nDomainName=split.example\r\n",
      std::string(8192, 'y') + "\nDomainName=after.example",
      std::string(70000, 'z') +
          "\nStatusCode=1\x1a"
          "DomainName=hidden\n",
  };
  for (int i = 0; i < 300; ++i)
    WriteFile(dir / ("m" + std::to_string(1000 + i) + ".MAI"), contents[i % contents.size()]);

  auto readAll = [&](bool oneAtATime) {
    std::vector<std::string> read;
    const char* name = nullptr;
    platform::Listing* listing = testing_support::StartListing("C:\\Q\\*.MAI", &name);
    if (!listing) return read;
    if (oneAtATime) listing->StopReadingAhead();
    const bool readingAhead = listing->ReadingAhead();
    do read.push_back(ReadFrom(listing, name, 4096));
    while (platform::FindNextEntry(listing, &name));
    // Each file the scan is done with gives its place to the next: all 300
    // went through the read-ahead, not only the first window of them.
    if (readingAhead) {
      EXPECT_EQ(listing->FilesReadAhead(), 300u);
    }
    platform::CloseListing(listing);
    return read;
  };
  const std::vector<std::string> ahead = readAll(false);
  const std::vector<std::string> single = readAll(true);
  ASSERT_EQ(single.size(), 300u);
  EXPECT_EQ(single[1], "DomainName=a.example\n|StatusCode=3\n|");
  EXPECT_EQ(ahead, single);
}

// Files that cannot be opened (locked for this user) tell nothing of the
// read-ahead: a run of them at the start of a cold queue leaves it on for
// the rest, and each still reads as a file that cannot be opened.
TEST_F(PlatformPosixTest, FilesThatCannotBeOpenedLeaveTheReadAheadOn) {
  const fs::path dir = prefix_.DriveC() / "Q";
  fs::create_directories(dir);
  constexpr int kLocked = 20, kOpen = 300;
  for (int i = 0; i < kLocked; ++i) {
    const fs::path locked = dir / ("a" + std::to_string(100 + i) + ".MAI");  // first in the listing
    WriteFile(locked, "DomainName=locked.example\n");
    fs::permissions(locked, fs::perms::none);
  }
  for (int i = 0; i < kOpen; ++i)
    WriteFile(dir / ("m" + std::to_string(1000 + i) + ".MAI"), "DomainName=x\n");
  // Root reads any file: the listing is made as an unprivileged user, after
  // the page cache is dropped so that opening needs the kernel's workers.
  if (geteuid() == 0) std::system("sync; echo 3 > /proc/sys/vm/drop_caches 2>/dev/null");
  struct Unprivileged {
    bool dropped = geteuid() == 0 && seteuid(65534) == 0;
    ~Unprivileged() {
      if (dropped) {
        EXPECT_EQ(seteuid(0), 0);
      }
    }
  } unprivileged;
  if (geteuid() == 0) GTEST_SKIP() << "cannot become an unprivileged user here";

  const char* name = nullptr;
  platform::Listing* listing = testing_support::StartListing("C:\\Q\\*.MAI", &name);
  ASSERT_NE(listing, nullptr);
  if (!listing->ReadingAhead()) {
    platform::CloseListing(listing);
    GTEST_SKIP() << "no read-ahead here";
  }
  int locked = 0, read = 0;
  do {
    const std::string text = ReadFrom(listing, name);
    if (text == "<cannot open>") ++locked;
    if (text == "DomainName=x\n|") ++read;
  } while (platform::FindNextEntry(listing, &name));
  EXPECT_EQ(locked, kLocked);
  EXPECT_EQ(read, kOpen);
  EXPECT_EQ(listing->FilesReadAhead(), static_cast<std::size_t>(kOpen));
  platform::CloseListing(listing);
}

// When the process has no descriptor left once the read-ahead has started,
// every file is still read whole: the read-ahead reuses the descriptors the
// scan gives back, and what it cannot open it hands back.
TEST_F(PlatformPosixTest, NoDescriptorLeftAfterTheListingStillReadsEveryFile) {
  const fs::path dir = prefix_.DriveC() / "Q";
  fs::create_directories(dir);
  const std::string body = std::string(20000, 'x') + "\nDomainName=late.example\n";  // past its buffer
  for (int i = 0; i < 200; ++i) WriteFile(dir / ("m" + std::to_string(1000 + i) + ".MAI"), body);
  const char* name = nullptr;
  platform::Listing* listing = testing_support::StartListing("C:\\Q\\*.MAI", &name);
  ASSERT_NE(listing, nullptr);
  if (!listing->ReadingAhead()) {
    platform::CloseListing(listing);
    GTEST_SKIP() << "no read-ahead here";
  }
  // Every descriptor the process may still have, taken.
  std::vector<std::FILE*> held;
  while (std::FILE* file = std::fopen("/dev/null", "r")) held.push_back(file);
  std::vector<std::string> read;
  do read.push_back(ReadFrom(listing, name, 30000));
  while (platform::FindNextEntry(listing, &name));
  platform::CloseListing(listing);
  for (std::FILE* file : held) std::fclose(file);
  ASSERT_EQ(read.size(), 200u);
  for (const std::string& lines : read)
    EXPECT_EQ(lines, std::string(20000, 'x') + "\n|DomainName=late.example\n|");
}

// Where the kernel offers io_uring, the listing reads ahead with it.
TEST_F(PlatformPosixTest, ReadAheadIsUsedWhereTheKernelOffersIt) {
  io_uring probe;
  if (io_uring_queue_init(4, &probe, 0) != 0) GTEST_SKIP() << "no io_uring here";
  io_uring_queue_exit(&probe);
  WriteFile(prefix_.DriveC() / "a.MAI", "x\n");
  const char* name = nullptr;
  platform::Listing* listing = testing_support::StartListing("C:\\*.MAI", &name);
  ASSERT_NE(listing, nullptr);
  EXPECT_TRUE(listing->ReadingAhead());
  platform::CloseListing(listing);
}

// One at a time: the read-ahead opens files right after the listing, so
// the file has to vanish before that (the end-to-end test of vanished
// files covers the read-ahead).
TEST_F(PlatformPosixTest, FileThatVanishesAfterTheListingIsGone) {
  WriteFile(prefix_.DriveC() / "a.MAI", "x\n");
  WriteFile(prefix_.DriveC() / "b.MAI", "y\n");
  const char* name = nullptr;
  platform::Listing* listing = testing_support::StartListing("C:\\*.MAI", &name);
  ASSERT_NE(listing, nullptr);
  listing->StopReadingAhead();
  fs::remove(prefix_.DriveC() / "b.MAI");
  std::vector<std::string> read;
  do read.push_back(ReadFrom(listing, name));
  while (platform::FindNextEntry(listing, &name));
  platform::CloseListing(listing);
  EXPECT_EQ(read, (std::vector<std::string>{"x\n|", "<cannot open>"}));
}

TEST_F(PlatformPosixTest, TemporaryFolderEndsInASeparator) {
  ScopedEnv tmpdir("TMPDIR", "/var/tmp");
  EXPECT_EQ(platform::TemporaryFolder(), "/var/tmp/");
  tmpdir.Set("/var/tmp/");
  EXPECT_EQ(platform::TemporaryFolder(), "/var/tmp/");
  tmpdir.Set("");
  EXPECT_EQ(platform::TemporaryFolder(), "/tmp/");
}

// Cases each of which one changed line of the path code would break.
TEST_F(PlatformPosixTest, WhereThingsAre) {
  const fs::path c = prefix_.DriveC();
  // Case twins: neither is spelled as asked, so the first in byte order wins.
  fs::create_directories(c / "Q" / "Queues");
  fs::create_directories(c / "Q" / "QUEUES");
  WriteFile(c / "Q" / "Queues" / "m.MAI", "");
  WriteFile(c / "Q" / "QUEUES" / "M.MAI", "");
  EXPECT_EQ(List("C:\\Q\\queues\\*.MAI"), std::vector<std::string>{"M.MAI"});
  EXPECT_EQ(List("C:\\Q\\Queues\\*.MAI"), std::vector<std::string>{"m.MAI"});

  // Another prefix in the same process is another installation.
  TempPrefix other;
  WriteFile(other.DriveC() / "other.MAI", "");
  WriteFile(c / "mine.MAI", "");
  EXPECT_EQ(List("C:\\*.MAI"), std::vector<std::string>{"mine.MAI"});
  wineprefix_.Set(other.Root().string());
  EXPECT_EQ(List("C:\\*.MAI"), std::vector<std::string>{"other.MAI"});
  wineprefix_.Set(prefix_.Root().string());

  // A bare pattern lists the working directory.
  const fs::path saved = fs::current_path();
  fs::current_path(c / "Q" / "Queues");
  const std::vector<std::string> bare = List("*.MAI");
  fs::current_path(saved);
  EXPECT_EQ(bare, std::vector<std::string>{"m.MAI"});
}

TEST(WinePrefixTest, FollowsWinesOwnRule) {
  const std::string passwdHome = [] {
    std::string out;
    if (FILE* pipe = popen("getent passwd \"$(id -u)\" | cut -d: -f6", "r")) {
      char buffer[512];
      while (fgets(buffer, sizeof buffer, pipe)) out += buffer;
      pclose(pipe);
    }
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }();
  ASSERT_FALSE(passwdHome.empty());
  const struct {
    std::optional<std::string> wineprefix, home;
    std::string prefix;
  } cases[] = {
      {"/srv/wine", "/home/x", "/srv/wine"},
      {"", "/home/x", "/home/x/.wine"},
      {std::nullopt, "/home/x", "/home/x/.wine"},
      {std::nullopt, std::nullopt, passwdHome + "/.wine"},  // as Wine: never "/.wine"
      {std::nullopt, "", passwdHome + "/.wine"},
  };
  for (const auto& c : cases) {
    const ScopedEnv wineprefix("WINEPREFIX", c.wineprefix);
    const ScopedEnv home("HOME", c.home);
    EXPECT_EQ(host_path::WinePrefix(), c.prefix);
  }
}

}  // namespace
