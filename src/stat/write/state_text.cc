#include "stat/write/state_text.h"

#include "report/status_messages.h"

const char* const kUnprocessedKindTexts[kUnprocessedKinds] = {"names no destination", "could not be read",
                                                              "held open by another program", "not a file",
                                                              "gone since the listing"};

namespace {

// Each beside the report's long text of the same code, at most 16
// characters, so that a table with them stays narrow.
const char* const kShortStatusTexts[kOtherState + 1] = {
    "waiting",           // Message is waiting for delivery
    "no socket",         // a local error prevented a TCP/IP socket
    "DNS failed",        // the remote server's IP address could not be found
    "host unreachable",  // the connection failed: not contactable, or refused
    "no connection",     // the connection failed or was refused
    "sender timeout",    // timed out or rejected when the sender was announced
    "sender rejected",   // the sender rejected
    "rcpts rejected",    // all the recipients rejected
    "content rejected",  // the contents rejected
    "send error",        // a transmission error while sending
    "no smarthost",      // the smarthost settings are not configured
    "other",             // a status code outside 0 to 10
};

}  // namespace

const char* ShortStatusText(int code) {
  return code >= 0 && code <= kOtherState ? kShortStatusTexts[code] : kShortStatusTexts[kOtherState];
}

std::string WhyText(const DestinationStats& row) {
  const MainState main = MainStateOf(row);
  if (main.code < 0) return "-";
  std::string text = ShortStatusText(main.code);
  // The share of the row's messages, so that the cell stays narrow beside
  // six-digit counts; rounded down, never to 100% when not all are.
  if (main.count != row.count && row.count > 0)
    text += " " + std::to_string(static_cast<std::int64_t>(main.count) * 100 / row.count) + "%";
  return text;
}

std::string LeftOutLabel(std::size_t destinations) {
  return "(" + std::to_string(destinations) + " more destination" + (destinations == 1 ? ")" : "s)");
}

std::string StatusText(std::int64_t code) {
  if (code < 0 || code >= kStatusCategories) return "status code outside the known states";
  char buffer[kStatusMessageSize];
  return code == 0 ? StatusMessageCatalogue[0] : GetStatusMessage(static_cast<int>(code), buffer);
}
