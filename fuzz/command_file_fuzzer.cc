// Bytes in as a command file; the domain and status out must be sane.
#include <cstdint>
#include <string_view>

#include "fuzz_scratch.h"
#include "platform/platform.h"
#include "queue/queue_message.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // One message is kept across inputs and reset before each one.
  static QueueMessage message;
  WriteBytes(ScratchFolder() / "fuzz.MAI", data, size);
  message.Reset(false);
  message.fileName = "fuzz.MAI";
  const char* name = nullptr;
  platform::Listing* listing = nullptr;
  if (platform::FindFirstEntry((ScratchFolder() / "*.MAI").c_str(), platform::PathForm::Tool, &listing, &name,
                               nullptr) != platform::ListingResult::Okay)
    __builtin_trap();
  // The file is read through the listing, so the listing must stay open until the read is done and
  // is closed only afterwards.
  message.ReadCommandFile(listing);
  platform::CloseListing(listing);
  const std::string& domain = message.destinationDomain;
  if (domain.size() > kDomainMaxLength) __builtin_trap();
  if (domain.find('\n') != std::string::npos || domain.find('\0') != std::string::npos) __builtin_trap();
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  // A domain may appear only if the input holds a DomainName key somewhere.
  if (!domain.empty() && input.find("DomainName=") == std::string_view::npos) __builtin_trap();
  return 0;
}
