#include "registry/registry_settings.h"

#include <cstdlib>
#include <cstring>

#include "common/ascii.h"
#include "platform/platform.h"

RegistrySettingsState g_registrySettings;

namespace {

constexpr const char* kServerKey = "SOFTWARE\\Tarnwick\\Tarnwick";
constexpr const char* kConnectorsKey = "SOFTWARE\\Tarnwick\\Tarnwick\\CONNECTORS";
constexpr const char* kAppendModeValue = "UseBufferAppendMode";
constexpr const char* kConnectorRootValue = "Connector Root Directory";

// An explicit path into the 32-bit view, and the plain path that replaces it:
// the tool runs as a 32-bit program, which the registry redirects itself.
constexpr const char* kViewPattern = "Software\\Wow6432Node\\Tarnwick";
constexpr const char* kViewReplacement = "Software\\Tarnwick";

}  // namespace

bool ReadBufferAppendMode() {
  platform::RegistryKey* key = platform::OpenMachineKey(kServerKey);
  if (!key) return false;
  // Zeroed first, so a value of 1 to 3 bytes fills only the low-order bytes.
  unsigned char data[4] = {0, 0, 0, 0};
  std::uint32_t size = sizeof data;
  const bool read = platform::QueryValue(key, kAppendModeValue, data, &size);
  platform::CloseKey(key);
  if (!read) return false;
  g_registrySettings.cachedAppendMode = static_cast<std::int32_t>(
      static_cast<std::uint32_t>(data[0]) | static_cast<std::uint32_t>(data[1]) << 8 |
      static_cast<std::uint32_t>(data[2]) << 16 | static_cast<std::uint32_t>(data[3]) << 24);
  return true;
}

std::size_t FindKeyPathPattern(const char* text, std::size_t length, std::size_t patternLength) {
  for (std::size_t position = 0; position + patternLength <= length; ++position) {
    std::size_t i = 0;
    while (kViewPattern[i] != '\0' && ascii::ToUpper(static_cast<unsigned char>(text[position + i])) ==
                                          ascii::ToUpper(static_cast<unsigned char>(kViewPattern[i])))
      ++i;
    if (kViewPattern[i] == '\0') return position;
  }
  return kNoMatch;
}

int NormaliseKeyPath(std::string& path) {
  if (g_registrySettings.cachedAppendMode == -1 && !ReadBufferAppendMode())
    g_registrySettings.cachedAppendMode = 1;
  const bool appendMode = g_registrySettings.cachedAppendMode == 1;

  const std::size_t patternLength = std::strlen(kViewPattern);
  const std::size_t position = FindKeyPathPattern(path.c_str(), path.size(), patternLength);
  if (position == kNoMatch) return 0;
  if (appendMode) {
    // Build the new text piece by piece, then put it in place.
    std::string rebuilt = path.substr(0, position);
    rebuilt += kViewReplacement;
    rebuilt.append(path, position + patternLength, std::string::npos);
    path = rebuilt;
  } else {
    path.replace(position, patternLength, kViewReplacement);
  }
  return 1;
}

bool ReadConnectorRoot(char* root) {
  std::string keyPath = kConnectorsKey;
  NormaliseKeyPath(keyPath);

  const std::uint32_t capacity = kConnectorRootSize;
  char* buffer = static_cast<char*>(std::malloc(capacity + 1));
  if (!buffer) return false;
  std::uint32_t size = capacity;
  bool read = false;
  if (platform::RegistryKey* key = platform::OpenMachineKey(keyPath.c_str())) {
    read = platform::QueryValue(key, kConnectorRootValue, buffer, &size);
    platform::CloseKey(key);
  }
  if (!read || size == 0) {
    root[0] = '\0';
    std::free(buffer);
    return false;
  }
  // The value may lack its terminator: take the text up to the first zero
  // byte or the returned size, whichever comes first, and no more than the
  // field holds.
  std::size_t length = 0;
  while (length < size && length < kConnectorRootSize - 1 && buffer[length] != '\0') ++length;
  std::memcpy(root, buffer, length);
  root[length] = '\0';
  std::free(buffer);
  return true;
}
