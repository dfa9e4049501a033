// The server's record of one queued message. The tool keeps one, resets it
// for every command file and fills only what it counts: the destination
// domain and the status code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/platform.h"

// The destination domain holds at most this many bytes; longer values are cut.
constexpr std::size_t kDomainMaxLength = 255;

// What became of reading a command file. Only a file that was read can name
// a destination; the others are told apart for those who report them.
enum class CommandFileState {
  Read,        // opened and read to its end
  Vanished,    // gone between the listing and the open: delivered meanwhile
  NotAFile,    // a directory, FIFO, socket, device or dangling link
  Busy,        // held open by the server without sharing: a passing state
  Denied,      // this user may not read it
  OpenFailed,  // the system refused to open it otherwise
  ReadFailed,  // opened, but a read failed: nothing taken from it is trusted
  // Not opened: the process had no file descriptor left. The tool's
  // limit, not the file's.
  NoDescriptors,
};

struct QueueMessage {
  QueueMessage();
  ~QueueMessage();
  QueueMessage(const QueueMessage&) = delete;
  QueueMessage& operator=(const QueueMessage&) = delete;

  // Empties the texts and zeroes the numbers. The initial form (only at
  // construction) also forgets the work buffer; the per-file form keeps it.
  void Reset(bool initial);

  // Reads the command file named by fileName, a name that queueListing
  // delivered, inside the queue directory that it listed, and takes the
  // last "DomainName=" and "StatusCode=" values from it. Always returns 1: a file that cannot be read whole
  // (gone since the listing, not a file, a read that failed) leaves the values of the last reset, and
  // fileState says why.
  int ReadCommandFile(platform::Listing* queueListing);

  std::int32_t statusCode = 0;
  // The command file's creation and last-write times and size, where the
  // system could tell them, whether or not the file could be read.
  platform::FileFacts facts;
  CommandFileState fileState = CommandFileState::Read;
  std::string connectorName;
  std::string fileName;
  std::string destinationDomain;
  // The server's scratch block, kept for the record's shape; unused here.
  char* workBuffer = nullptr;
};

// The number a "StatusCode=" value stands for: leading white space, an
// optional sign and digits up to the first non-digit; 0 without digits. A
// value beyond the signed 32-bit range is held at that range's nearest end,
// which is no status category either.
std::int32_t ParseStatusCode(const char* text);
