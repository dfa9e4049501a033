// Reading Wine's text registry hive (system.reg) the way the Windows
// registry calls would see it from a 32-bit program.
#pragma once

#include <istream>
#include <string>
#include <utility>
#include <vector>

namespace wine_hive {

// The value lines of one key: each value's name (unescaped) and its data as
// written after the "=" (continuation lines joined).
struct KeyValues {
  std::vector<std::pair<std::string, std::string>> values;
};

// Looks up the key `path` (single backslashes, any letter case) in a hive and
// collects its values. A hive marked "#arch=win64" shows a path under
// "Software" through "Software\Wow6432Node", as a 32-bit program sees it.
// False when the hive is not a Wine hive or holds no such key.
bool LoadKey(std::istream& hive, const std::string& path, KeyValues* key);

// Turns a value's data text into the bytes RegQueryValueExA delivers.
// False when the data is malformed, so the value counts as absent.
bool DecodeValueData(const std::string& data, std::string* bytes);

// The data text of the value `name` (any letter case; empty for the default
// value "@"), or null when the key has no such value. A later line wins.
const std::string* FindValue(const KeyValues& key, const std::string& name);

}  // namespace wine_hive
