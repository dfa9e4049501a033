/*
 * Holds the report's text for each status category, indexed by the category itself: 0 for a
 * message still waiting, and 1 to 10 for the delivery failures. GetStatusMessage copies one of
 * these texts into a caller's buffer.
 */
#include "report/status_messages.h"

#include <cstring>

const char* const StatusMessageCatalogue[kStatusCategories] = {
    "Message is waiting for delivery",
    "A local system error occurred that prevented a TCP/IP socket from being created.",
    "A local system error occurred that prevented the system from determining the IP Address of "
    "the remote server.",
    "The socket connection to the remote host failed. The host was either not contactable or it "
    "rejected your connection.",
    "Could not deliver this message to the remote server because the connection either failed or "
    "was refused.",
    "The remote server either either timed out or rejected this message when the Sender of the "
    "message.",
    "The remote server appeared to reject the sender of the message was announced to the server.",
    "The remote server appears to have failed or to have rejected all the recipients of the "
    "message.",
    "The remote server appears to have failed or to have rejected the contents of the message.",
    "A transmission error appears to have occurred when sending the message to the remote server.",
    "Could not forward all mail (directly) to the remote server because the smarthost settings are "
    "not configured correctly.",
};

const char* GetStatusMessage(int category, char* buffer) {
  // strcpy copies up to the terminator, so `buffer` must have kStatusMessageSize bytes and
  // category must lie within the catalogue.
  std::strcpy(buffer, StatusMessageCatalogue[category]);
  return buffer;
}
