// The two server settings the tool needs: where the connector queues live,
// and how a registry key path is rewritten before it is opened.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Size of the connector root field: at most 511 characters and a terminator.
constexpr std::size_t kConnectorRootSize = 512;

struct RegistrySettingsState {
  // The "UseBufferAppendMode" setting as read, or -1 while it has not been.
  std::int32_t cachedAppendMode = -1;
};

extern RegistrySettingsState g_registrySettings;

// No match of the key path pattern.
constexpr std::size_t kNoMatch = static_cast<std::size_t>(-1);

// Reads "UseBufferAppendMode" into the cache. False when the key or the
// value cannot be read; the cache is then left as it was.
bool ReadBufferAppendMode();

// Case-insensitive search for "Software\Wow6432Node\Tarnwick" within the
// first `length` characters of `text`: its position, or kNoMatch.
std::size_t FindKeyPathPattern(const char* text, std::size_t length, std::size_t patternLength);

// Rewrites the first "Software\Wow6432Node\Tarnwick" in `path` into
// "Software\Tarnwick"; returns the number of replacements (0 or 1).
int NormaliseKeyPath(std::string& path);

// Fills `root` (kConnectorRootSize bytes) with the server's
// "Connector Root Directory", or leaves it empty. True when a value was read.
bool ReadConnectorRoot(char* root);
