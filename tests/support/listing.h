// Starting a listing as the scan does, for tests that only want its names.
#pragma once

#include <string>

#include "platform/platform.h"

namespace testing_support {

// The listing of a pattern in the tool's form; null when it lists nothing.
inline platform::Listing* StartListing(const std::string& pattern, const char** name) {
  platform::Listing* listing = nullptr;
  const platform::ListingResult result =
      platform::FindFirstEntry(pattern.c_str(), platform::PathForm::Tool, &listing, name, nullptr);
  return result == platform::ListingResult::Okay ? listing : nullptr;
}

}  // namespace testing_support
