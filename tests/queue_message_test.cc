/*
 * Checks that QueueMessage::ReadCommandFile fills destinationDomain and statusCode from a command
 * file opened through a listing of the standard outgoing queue in a temporary Wine prefix. Each
 * test points WINEPREFIX at its prefix, writes command files, then goes through ReadListed, which
 * sets fileName before the read and closes the listing after it. The parameterised cases cover
 * where keys are found, line endings, cut-offs and status parsing. The failure tests cover entries
 * that cannot be read, and a very large file with no line feed.
 */
#include "queue/queue_message.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>

#include "platform/platform.h"
#include "support/listing.h"
#include "support/scoped_env.h"
#include "support/temp_prefix.h"

namespace {

using std::string_literals::operator""s;
using testing_support::ScopedEnv;
using testing_support::TempPrefix;

// Reads the command file `name` as the scan does: through a listing of the
// standard queue directory, whatever else it holds.
int ReadListed(QueueMessage& message, const std::string& name) {
  const char* first = nullptr;
  // The pattern "*" matches every entry; only the listing handle is used, because ReadCommandFile
  // opens message.fileName through it and the first name is ignored.
  platform::Listing* listing =
      testing_support::StartListing("C:\\Tarnwick\\Queues\\SMTP\\Outgoing\\*", &first);
  // A listing that cannot start gives -1, which no test expects; ReadCommandFile itself gives 1 in
  // every case shown.
  if (!listing) return -1;
  // ReadCommandFile takes the name from the message, so it has to be set before the call.
  message.fileName = name;
  const int result = message.ReadCommandFile(listing);
  platform::CloseListing(listing);
  return result;
}

struct CommandFileCase {
  const char* what;
  std::string content;
  std::string domain;
  std::int32_t status;
};

// Prints only the description, so a failing case does not dump contents that can run to tens of
// thousands of bytes.
void PrintTo(const CommandFileCase& c, std::ostream* os) { *os << c.what; }

class ReadCommandFileTest : public ::testing::TestWithParam<CommandFileCase> {
 protected:
  void SetUp() override { prefix_.UseStandardQueue(); }

  TempPrefix prefix_;
  // Declared after prefix_, so the prefix already exists when its root is put into WINEPREFIX.
  ScopedEnv wineprefix_{"WINEPREFIX", prefix_.Root().string()};
};

TEST_P(ReadCommandFileTest, TakesTheLastDomainAndStatus) {
  const CommandFileCase& c = GetParam();
  prefix_.AddCommandFile("00000001.MAI", c.content);
  QueueMessage message;
  // Stale values: files without the keys expect "" and 0, so Reset(false) has to clear both of
  // these.
  message.destinationDomain = "left over";
  message.statusCode = 99;
  message.Reset(false);
  EXPECT_EQ(ReadListed(message, "00000001.MAI"), 1);
  EXPECT_EQ(message.destinationDomain, c.domain) << c.what;
  EXPECT_EQ(message.statusCode, c.status) << c.what;
}

// 24999 bytes of filler put "StatusCode=7" right after one piece's worth, so the 7 is the very
// last character of the line.
const std::string kLongFiller(24999, 'a');

// Worked cases: 4294967297 is 2^32+1 and clamps to INT_MAX. In "both keys on one line" the domain
// takes the rest of the line, yet the status on that same line is still read.
INSTANTIATE_TEST_SUITE_P(
    Contents, ReadCommandFileTest,
    ::testing::Values(
        CommandFileCase{"two lines", "DomainName=example.org\nStatusCode=3\n", "example.org", 3},
        CommandFileCase{"both keys on one line", "DomainName=a.example StatusCode=4\n",
                        "a.example StatusCode=4", 4},
        CommandFileCase{"key inside other text", "XDomainName=b.example\n", "b.example", 0},
        CommandFileCase{"later lines win", "DomainName=one\nStatusCode=1\nDomainName=two\nStatusCode=2\n",
                        "two", 2},
        CommandFileCase{"first occurrence within a line", "DomainName=a DomainName=b\n", "a DomainName=b", 0},
        CommandFileCase{"one key inside the other's value", "StatusCode=DomainName=a=b\n", "a=b", 0},
        CommandFileCase{"other signs before a key", "x=y=DomainName=z StatusCode==5\n", "z StatusCode==5", 0},
        CommandFileCase{"keys are case-sensitive", "domainname=x\nSTATUSCODE=5\n", "", 0},
        CommandFileCase{"empty file", "", "", 0},
        CommandFileCase{"last line without a line feed keeps its status", "StatusCode=12", "", 12},
        CommandFileCase{"last line without a line feed keeps its domain", "DomainName=x.example", "x.example",
                        0},
        CommandFileCase{"CRLF endings", "DomainName=c.example\r\nStatusCode=5\r\n", "c.example", 5},
        CommandFileCase{"a lone CR stays", "DomainName=f\rg\n", "f\rg", 0},
        CommandFileCase{"Ctrl-Z ends the file",
                        "DomainName=d.example\n\x1a"
                        "DomainName=hidden\n",
                        "d.example", 0},
        CommandFileCase{"text ends at a zero byte", "DomainName=e.example\0StatusCode=9\n"s, "e.example", 0},
        CommandFileCase{"zero byte first, reading goes on", "\0junk\nDomainName=z\n"s, "z", 0},
        CommandFileCase{"domain cut to 255 bytes", "DomainName=" + std::string(300, 'd') + "\n",
                        std::string(255, 'd'), 0},
        CommandFileCase{"status with blanks and sign", "StatusCode=  +7x\n", "", 7},
        CommandFileCase{"negative status", "StatusCode=-5\n", "", -5},
        CommandFileCase{"status without digits", "StatusCode=3\nStatusCode=abc\n", "", 0},
        CommandFileCase{"status above 32 bits is out of range", "StatusCode=4294967297\n", "", INT_MAX},
        CommandFileCase{"status below 32 bits is out of range", "StatusCode=-4294967297\n", "", INT_MIN},
        CommandFileCase{"long status digits", "StatusCode=" + std::string(400, '9') + "\n", "", INT_MAX},
        CommandFileCase{"piece of a long line keeps its last character", kLongFiller + "StatusCode=7", "", 7},
        CommandFileCase{"key cut across two pieces is not found", std::string(24995, 'a') + "DomainName=q\n",
                        "", 0},
        CommandFileCase{"CRLF across a read chunk", std::string(65535, 'x') + "\r\nDomainName=h.example\r\n",
                        "h.example", 0},
        CommandFileCase{"binary garbage", "\xff\xfe\x01\x02\n\x80StatusCode=2\x7f\n", "", 2}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// A directory, a dangling link, a FIFO and a missing name all return 1 and leave the default empty
// domain and zero status.
TEST(ReadCommandFileFailureTest, UnreadableEntriesLeaveTheResetValues) {
  TempPrefix prefix;
  const ScopedEnv wineprefix("WINEPREFIX", prefix.Root().string());
  const auto queue = prefix.UseStandardQueue();
  std::filesystem::create_directory(queue / "dir.MAI");
  std::filesystem::create_symlink(queue / "nowhere", queue / "dangling.MAI");
  // ASSERT, because without the FIFO that case would only test a missing name.
  ASSERT_EQ(std::system(("mkfifo '" + (queue / "fifo.MAI").string() + "'").c_str()), 0);
  for (const char* name : {"dir.MAI", "dangling.MAI", "fifo.MAI", "missing.MAI"}) {
    QueueMessage message;
    EXPECT_EQ(ReadListed(message, name), 1);
    EXPECT_EQ(message.destinationDomain, "") << name;
    EXPECT_EQ(message.statusCode, 0) << name;
  }
}

TEST(ReadCommandFileFailureTest, HugeFileWithoutLineFeedIsReadInPieces) {
  TempPrefix prefix;
  const ScopedEnv wineprefix("WINEPREFIX", prefix.Root().string());
  prefix.UseStandardQueue();
  // About 100 MB in whole pieces, the key starting the last piece.
  prefix.AddCommandFile("big.MAI", std::string(4001 * 24999, 'x') + "DomainName=tail.example");
  QueueMessage message;
  // Only the domain is checked; the return value is not.
  ReadListed(message, "big.MAI");
  EXPECT_EQ(message.destinationDomain, "tail.example");
}

}  // namespace
