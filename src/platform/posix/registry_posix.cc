// The registry of a Wine prefix, read from its text hive on every open. The
// tool opens two keys per run, so nothing is kept between opens.
#include <cstring>
#include <fstream>

#include "platform/platform.h"
#include "platform/posix/host_path.h"
#include "platform/posix/wine_hive.h"

namespace platform {

struct RegistryKey {
  wine_hive::KeyValues values;
};

RegistryKey* OpenMachineKey(const char* path) {
  std::ifstream hive(host_path::WinePrefix() + "/system.reg", std::ios::binary);
  if (!hive) return nullptr;
  auto* key = new RegistryKey;
  if (!wine_hive::LoadKey(hive, path, &key->values)) {
    delete key;
    return nullptr;
  }
  return key;
}

bool QueryValue(RegistryKey* key, const char* name, void* data, std::uint32_t* size) {
  const std::string* text = wine_hive::FindValue(key->values, name);
  std::string bytes;
  if (!text || !wine_hive::DecodeValueData(*text, &bytes)) return false;
  const bool fits = bytes.size() <= *size;
  *size = static_cast<std::uint32_t>(bytes.size());
  if (!fits) return false;
  if (!bytes.empty()) std::memcpy(data, bytes.data(), bytes.size());
  return true;
}

void CloseKey(RegistryKey* key) { delete key; }

}  // namespace platform
