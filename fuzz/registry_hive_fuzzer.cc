// Bytes in as a prefix's system.reg; the two lookups must stay in bounds.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz_scratch.h"
#include "registry/registry_settings.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("WINEPREFIX", ScratchFolder().c_str(), 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  WriteBytes(ScratchFolder() / "system.reg", data, size);
  g_registrySettings.cachedAppendMode = -1;
  char root[kConnectorRootSize + 1];
  std::memset(root, 'g', sizeof root);
  root[kConnectorRootSize] = '\x7f';  // a guard byte the lookup must not touch
  const bool found = ReadConnectorRoot(root);
  if (root[kConnectorRootSize] != '\x7f') __builtin_trap();
  if (std::memchr(root, '\0', kConnectorRootSize) == nullptr) __builtin_trap();
  if (!found && root[0] != '\0') __builtin_trap();
  return 0;
}
