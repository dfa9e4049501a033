// Writes a Wine-style prefix with a server's registry and an outbound queue
// of N realistic command files over D destinations, for the benchmark.
//
// usage: make_queue PREFIX FILES DESTINATIONS [SEED]
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace fs = std::filesystem;

namespace {

// Each lower-case ASCII letter turns upper-case with a chance of one in four, and a random number
// is drawn only for lower-case letters, so how much of the sequence is used depends on the text;
// every other byte stays as it is.
std::string MixedCase(std::string text, std::mt19937& random) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z' && random() % 4 == 0) c = static_cast<char>(c - 'a' + 'A');
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s PREFIX FILES DESTINATIONS [SEED]\n", argv[0]);
    return 2;
  }
  const fs::path prefix = argv[1];
  const long files = std::atol(argv[2]);
  const long destinations = std::atol(argv[3]);
  // Without a SEED the generator starts from 1, so two runs with the same FILES and DESTINATIONS
  // write the same queue.
  std::mt19937 random(argc > 4 ? static_cast<unsigned>(std::atol(argv[4])) : 1u);

  fs::create_directories(prefix / "dosdevices");
  const fs::path queue = prefix / "drive_c" / "Tarnwick" / "Queues" / "SMTP" / "Outgoing";
  fs::create_directories(queue);
  std::error_code ignored;
  // The c: link makes C: lead to drive_c, the way a Wine prefix maps its drives; the error_code
  // overload keeps an existing link from throwing when the prefix is made again.
  fs::create_directory_symlink("../drive_c", prefix / "dosdevices" / "c:", ignored);
  // Each "\\\\" in this literal writes two backslashes, as .reg files escape them, and the
  // connector root C:\Tarnwick\Queues with "\SMTP\Outgoing" added is the folder made above.
  std::ofstream(prefix / "system.reg")
      << "WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n#arch=win64\n\n"
         "[Software\\\\Wow6432Node\\\\Tarnwick\\\\Tarnwick] 1765381022\n"
         "\"UseBufferAppendMode\"=dword:00000001\n\n"
         "[Software\\\\Wow6432Node\\\\Tarnwick\\\\Tarnwick\\\\CONNECTORS] 1765381022\n"
         "\"Connector Root Directory\"=\"C:\\\\Tarnwick\\\\Queues\"\n";

  const char* const words[] = {"mail", "mx", "smtp", "relay", "post", "inbound"};
  const char* const tlds[] = {"example", "example.com", "example.org", "example.net", "example.co.uk"};
  std::string body;
  for (long i = 0; i < files; ++i) {
    // A stride prime to the count visits every destination once per round,
    // so FILES == DESTINATIONS gives each file a destination of its own.
    const long destination = (i * 7919) % destinations;
    // With 6 words and 5 suffixes, destination 7 gives words[1] and tlds[2],
    // "mx.host7.example.org" before mixed case; the number in the name keeps each destination's
    // domain distinct.
    const std::string domain = MixedCase(std::string(words[destination % 6]) + "." + "host" +
                                             std::to_string(destination) + "." + tlds[destination % 5],
                                         random);
    const unsigned roll = random() % 100;
    // From a roll of 0 to 99: 0 to 54 give 0, 55 to 94 give 1 to 10, 95 to 97 give 11 to 100, and
    // 98 or 99 give -1.
    const long status = roll < 55 ? 0 : roll < 95 ? 1 + random() % 10 : (roll < 98 ? 11 + random() % 90 : -1);
    // One file in three on average uses CR LF, chosen once for all its lines.
    const char* eol = random() % 3 == 0 ? "\r\n" : "\n";
    // A dozen key=value lines, the two keys the tool reads at varying places.
    std::string lines[12] = {
        "MessageID=<" + std::to_string(1000000 + i) + "." + std::to_string(random()) +
            "@mail.ourcompany.example>",
        "From=sender" + std::to_string(random() % 5000) + "@ourcompany.example",
        "To=recipient" + std::to_string(random() % 100000) + "@" + domain,
        "Subject=Order confirmation " + std::to_string(random()) + " for customer account " +
            std::to_string(random() % 100000) + " - please keep this message for your records",
        "QueuedAt=2026-12-" + std::to_string(10 + random() % 18) + " 0" + std::to_string(random() % 10) +
            ":1" + std::to_string(random() % 10) + ":2" + std::to_string(random() % 10),
        "Attempts=" + std::to_string(random() % 12),
        "NextAttempt=2026-12-28 1" + std::to_string(random() % 10) + ":00:00",
        "LastError=" +
            std::string(status == 0 ? "" : "451 4.7.1 Please try again later; greylisted by the remote host"),
        "Size=" + std::to_string(1000 + random() % 5000000),
        "Received=from mail" + std::to_string(random() % 100) + ".ourcompany.example ([192.0.2." +
            std::to_string(random() % 255) + "]) by relay.ourcompany.example with ESMTPSA id " +
            std::to_string(random()) + " for <recipient@" + domain + ">; Thu, 10 Dec 2026 09:" +
            std::to_string(10 + random() % 50) + ":00 +0000 (envelope-from orders@ourcompany.example)",
        "DomainName=" + domain,
        "StatusCode=" + std::to_string(status),
    };
    // These two swaps move DomainName and StatusCode from the last two places to random positions
    // among the twelve lines.
    std::swap(lines[10], lines[random() % 11]);
    std::swap(lines[11], lines[random() % 12]);
    body.clear();
    for (int k = 0; k < 12; ++k) {
      body += lines[k];
      // About one file in five has no line end after its last line.
      if (k < 11 || random() % 5 != 0) body += eol;  // some without a final line feed
    }
    char name[32];
    // Eight upper-case hex digits, so i = 0 gives "00100000.MAI".
    std::snprintf(name, sizeof name, "%08lX.MAI", 0x100000L + i);
    // Binary mode writes each line end exactly as chosen above.
    std::FILE* out = std::fopen((queue / name).c_str(), "wb");
    // A file that cannot be created ends the run with status 1, and the files already written
    // stay.
    if (!out) {
      std::perror(name);
      return 1;
    }
    std::fwrite(body.data(), 1, body.size(), out);
    std::fclose(out);
  }
  return 0;
}
