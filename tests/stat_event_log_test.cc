// twqueuestat --event-log on Linux: one syslog message a run, at the
// priority of its verdict, received by a datagram socket of the test's own
// at /dev/log in a private mount namespace (as root; a visible skip
// elsewhere).
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "support/temp_prefix.h"
#include "support/tool_run.h"

namespace {

using namespace testing_support;

// A datagram socket bound at `path`, as a system logger's /dev/log.
class LogSocket {
 public:
  explicit LogSocket(const std::string& path) {
    fd_ = socket(AF_UNIX, SOCK_DGRAM, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    bound_ = fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    const timeval wait = {0, 300000};
    if (bound_) setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  }
  ~LogSocket() {
    if (fd_ >= 0) close(fd_);
  }
  LogSocket(const LogSocket&) = delete;
  LogSocket& operator=(const LogSocket&) = delete;

  bool Bound() const { return bound_; }
  // Every message that arrived, the last one waited for a moment.
  std::vector<std::string> Messages() const {
    std::vector<std::string> messages;
    char buffer[4096];
    for (ssize_t got; (got = recv(fd_, buffer, sizeof buffer, 0)) > 0;)
      messages.emplace_back(buffer, static_cast<std::size_t>(got));
    return messages;
  }

 private:
  int fd_ = -1;
  bool bound_ = false;
};

TEST(StatEventLogTest, OneSyslogMessageARunAtItsVerdictsPriority) {
  if (geteuid() != 0) GTEST_SKIP() << "not root: no private mount namespace for /dev/log";
  if (std::system("unshare -m true >/dev/null 2>&1") != 0) GTEST_SKIP() << "no mount namespace here";
  TempPrefix prefix;
  prefix.UseStandardQueue();
  for (int i = 0; i < 5; ++i)
    prefix.AddCommandFile("m" + std::to_string(i) + ".MAI", "DomainName=d.example\nStatusCode=1\n");
  const std::string socketPath = (prefix.Root() / "log").string();
  LogSocket socket(socketPath);
  ASSERT_TRUE(socket.Bound());
  // The namespace's /dev holds only the way to the test's socket; the
  // run's standard streams are opened before it.
  const fs::path script = prefix.Root() / "in_namespace.sh";
  WriteFile(script, "#!/bin/sh\n/usr/bin/mount -t tmpfs none /dev && /usr/bin/ln -s " +
                        ShellQuoted(socketPath) + " /dev/log && exec \"$@\"\n");
  fs::permissions(script, fs::perms::owner_all);
  struct Case {
    const char* arguments;
    int exitStatus;
    const char* message;  // a pattern of the one message; empty: none
    const char* shim = "";
  };
  const Case cases[] = {
      // LOG_USER (8) with LOG_INFO (6), LOG_WARNING (4), LOG_ERR (3).
      {"-w 100 --event-log --label queue=mail1", 0,
       "<14>.* twqueuestat\\[[0-9]+\\]: QUEUE OK - 5 messages, oldest [0-9]+[smh].*; queue=mail1"},
      {"-w 3 --event-log", 1,
       "<12>.* twqueuestat\\[[0-9]+\\]: QUEUE WARNING - 5 messages \\(warning above 3\\)"},
      {"-c 3 --event-log", 2,
       "<11>.* twqueuestat\\[[0-9]+\\]: QUEUE CRITICAL - 5 messages \\(critical above 3\\)"},
      {"--format prtg -c 3 --event-log", 0,
       "<11>.* twqueuestat\\[[0-9]+\\]: QUEUE CRITICAL - 5 messages \\(critical above 3\\)"},
      {"--queue no-such-folder -c 3 --event-log", 3,
       "<12>.* twqueuestat\\[[0-9]+\\]: QUEUE UNKNOWN - no queue folder at no-such-folder"},
      {"--queue no-such-folder --format json --event-log", 1,
       "<11>.* twqueuestat\\[[0-9]+\\]: twqueuestat: no queue folder at no-such-folder"},
      // A read that never returns: the backstop ends the run, and says so
      // in the log too.
      {"-c 100 -t 1 --event-log", 3,
       "<12>.* twqueuestat\\[[0-9]+\\]: QUEUE UNKNOWN - timed out after 1 s \\([0-9]+ of 5 command files "
       "read\\)",
       "TWQ_SHIM_STALL_MAI_READS=30"},
      // A run that is no check and did not fail leaves nothing.
      {"--format json --event-log", 0, ""},
      {"-c 3", 2, ""},
  };
  for (const Case& c : cases) {
    ToolOptions options;
    options.stat = true;
    options.arguments = c.arguments;
    options.wrapper = "/usr/bin/unshare -m " + ShellQuoted(script.string());
    if (*c.shim) {
      options.environment = FaultShim(c.shim);
      options.withoutIoUring = true;
    }
    const ToolRun run = RunTool(prefix, options);
    EXPECT_EQ(run.exitStatus, c.exitStatus) << c.arguments << run.err;
    const std::vector<std::string> messages = socket.Messages();
    if (*c.message) {
      ASSERT_EQ(messages.size(), 1u) << c.arguments << run.err;
      EXPECT_TRUE(std::regex_search(messages[0], std::regex(c.message)))
          << c.arguments << ": " << messages[0];
    } else {
      EXPECT_TRUE(messages.empty()) << c.arguments << ": " << (messages.empty() ? "" : messages[0]);
    }
  }
}

}  // namespace
