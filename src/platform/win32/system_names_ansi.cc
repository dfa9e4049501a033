// twqueuediag's names: the ANSI functions, the bytes as the system's code
// page has them.
#include <windows.h>

#include <io.h>
#include <sys/stat.h>

#include "platform/win32/system_names.h"

namespace platform::names {

std::vector<std::string> Arguments(int argc, char** argv) {
  // The runtime's argv is taken as given, its bytes in the ANSI code page.
  return std::vector<std::string>(argv, argv + argc);
}

// Keeps the runtime's find handle and the buffer each find call fills; Deliver copies out of it,
// so the caller's name stays valid until the next call.
struct Search {
  intptr_t handle;
  _finddata64i32_t entry;
};

namespace {

void Deliver(const _finddata64i32_t& entry, Found* found) {
  found->name = entry.name;
  found->folder = (entry.attrib & _A_SUBDIR) != 0;
  // Both times are always marked present here, as the runtime's seconds.
  found->facts = {{true, static_cast<std::int64_t>(entry.time_create)},
                  {true, static_cast<std::int64_t>(entry.time_write)},
                  static_cast<std::int64_t>(entry.size)};
}

}  // namespace

Search* StartSearch(const char* pattern, Found* found, int* runtimeError, unsigned long* systemError) {
  auto* search = new Search{-1, {}};
  // Cleared first, so that when the runtime fails without calling Windows, the code read below is
  // zero and ListingResultOf decides by errno.
  SetLastError(ERROR_SUCCESS);
  search->handle = _findfirst64i32(pattern, &search->entry);
  // Both codes are read before anything else can change them, and the Search is freed so the
  // caller only ever sees null.
  if (search->handle == -1) {
    *runtimeError = errno;
    *systemError = GetLastError();
    delete search;
    return nullptr;
  }
  Deliver(search->entry, found);
  return search;
}

bool NextFound(Search* search, Found* found) {
  // The end of the listing and a failure both return false, and found keeps the previous entry.
  if (_findnext64i32(search->handle, &search->entry) != 0) return false;
  Deliver(search->entry, found);
  return true;
}

void EndSearch(Search* search) {
  _findclose(search->handle);
  delete search;
}

std::FILE* OpenForReading(const char* path) { return std::fopen(path, "r"); }

bool StatAt(const char* path, struct _stat64* info) { return _stat64(path, info) == 0; }

DWORD AttributesOf(const char* path) { return GetFileAttributesA(path); }

std::string FullPathOf(const char* path) {
  char full[1024];
  const DWORD length = GetFullPathNameA(path, sizeof full, full, nullptr);
  // A return at or above the buffer size is the size needed, so a path of 1024 or more characters
  // gives empty rather than a cut-off one.
  if (length == 0 || length >= sizeof full) return std::string();
  return std::string(full, length);
}

std::string TemporaryPath() {
  char folder[1024];
  const DWORD length = GetTempPathA(sizeof folder, folder);
  if (length == 0 || length >= sizeof folder) return std::string();
  return std::string(folder, length);
}

HANDLE CreateNamed(const char* path, DWORD access, DWORD share, DWORD disposition) {
  return CreateFileA(path, access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool MoveReplacing(const char* from, const char* to) {
  return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING) != 0;
}

void DeleteNamed(const char* path) { DeleteFileA(path); }

std::FILE* OpenForWriting(const char* path, bool binary) { return std::fopen(path, binary ? "wb" : "w"); }

LONG OpenMachineKey(const char* path, HKEY* key) {
  // No view flag: as a 32-bit program the tool sees the view the server
  // writes its settings to.
  return RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_QUERY_VALUE, key);
}

LONG QueryValue(HKEY key, const char* name, void* data, DWORD* size) {
  // The type is not asked for: any value, text or not, is copied raw into data, and too small a
  // size fails with ERROR_MORE_DATA.
  return RegQueryValueExA(key, name, nullptr, nullptr, static_cast<BYTE*>(data), size);
}

}  // namespace platform::names
