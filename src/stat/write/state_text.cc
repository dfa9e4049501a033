#include "stat/write/state_text.h"

#include "report/status_messages.h"

const char* const kUnprocessedKindTexts[kUnprocessedKinds] = {"names no destination", "could not be read",
                                                              "held open by another program", "not a file",
                                                              "gone since the listing"};

std::string StatusText(std::int64_t code) {
  if (code < 0 || code >= kStatusCategories) return "status code outside the known states";
  char buffer[kStatusMessageSize];
  return code == 0 ? StatusMessageCatalogue[0] : GetStatusMessage(static_cast<int>(code), buffer);
}
