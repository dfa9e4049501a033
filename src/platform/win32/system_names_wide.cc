// twqueuestat's names: the wide functions, UTF-8 on the tool's side, so
// that a name outside the ANSI code page is read, listed and opened again
// exactly.
#include <windows.h>

#include <shellapi.h>
#include <sys/stat.h>

#include <cstring>

#include "platform/win32/system_names.h"
#include "platform/win32/wide_text.h"

namespace platform::names {

std::vector<std::string> Arguments(int argc, char** argv) {
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  // When the wide command line cannot be split, the runtime's argv is used unchanged.
  if (!wide) return std::vector<std::string>(argv, argv + argc);
  std::vector<std::string> arguments;
  // The count comes from the system's own split of the command line, not from argc.
  for (int i = 0; i < count; ++i) arguments.push_back(Utf8Of(wide[i], std::wcslen(wide[i])));
  // The array is a single block, freed only after every string has been copied.
  LocalFree(wide);
  return arguments;
}

struct Search {
  HANDLE handle;
  WIN32_FIND_DATAW entry;
};

namespace {

// Seconds since 1970 of a FILETIME (100-nanosecond steps since 1601).
FileTime SecondsOf(const FILETIME& time) {
  const std::int64_t steps =
      static_cast<std::int64_t>(static_cast<std::uint64_t>(time.dwHighDateTime) << 32 | time.dwLowDateTime);
  // Zero is treated as no time at all rather than as the year 1601.
  if (steps == 0) return {};  // the file system keeps none
  // Subtracts the 1601-to-1970 gap, counted in the same 100-nanosecond steps.
  const std::int64_t since1970 = steps - 116444736000000000LL;
  // Rounds down for times before 1970: -5 steps gives -((5+9999999)/10000000) = -1, where plain
  // division would give 0; 25000000 steps gives 2.
  return {true, since1970 >= 0 ? since1970 / 10000000 : -((-since1970 + 9999999) / 10000000)};
}

void Deliver(const WIN32_FIND_DATAW& entry, Found* found) {
  // Converted to UTF-8, so that WideOf later gives back the exact wide name for opening.
  found->name = Utf8Of(entry.cFileName, std::wcslen(entry.cFileName));
  found->folder = (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  found->facts = {
      SecondsOf(entry.ftCreationTime), SecondsOf(entry.ftLastWriteTime),
      static_cast<std::int64_t>(static_cast<std::uint64_t>(entry.nFileSizeHigh) << 32 | entry.nFileSizeLow)};
}

}  // namespace

Search* StartSearch(const char* pattern, Found* found, int* runtimeError, unsigned long* systemError) {
  auto* search = new Search{INVALID_HANDLE_VALUE, {}};
  // No short names asked for, and the entries fetched in large batches.
  search->handle = FindFirstFileExW(WideOf(pattern).c_str(), FindExInfoBasic, &search->entry,
                                    FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
  // No runtime call stood between, so the runtime error is set to 0 and ListingResultOf decides
  // from the system code alone.
  if (search->handle == INVALID_HANDLE_VALUE) {
    *systemError = GetLastError();
    *runtimeError = 0;
    delete search;
    return nullptr;
  }
  Deliver(search->entry, found);
  return search;
}

bool NextFound(Search* search, Found* found) {
  // Both the end of the listing and a failure return false.
  if (!FindNextFileW(search->handle, &search->entry)) return false;
  Deliver(search->entry, found);
  return true;
}

void EndSearch(Search* search) {
  FindClose(search->handle);
  delete search;
}

std::FILE* OpenForReading(const char* path) { return _wfopen(WideOf(path).c_str(), L"r"); }

bool StatAt(const char* path, struct _stat64* info) { return _wstat64(WideOf(path).c_str(), info) == 0; }

DWORD AttributesOf(const char* path) { return GetFileAttributesW(WideOf(path).c_str()); }

std::string FullPathOf(const char* path) {
  const std::wstring wide = WideOf(path);
  wchar_t full[1024];
  const DWORD length = GetFullPathNameW(wide.c_str(), 1024, full, nullptr);
  // A return of 1024 or more is the size needed, so a path that long gives empty.
  if (length == 0 || length >= 1024) return std::string();
  return Utf8Of(full, length);
}

std::string TemporaryPath() {
  wchar_t folder[MAX_PATH + 1];
  const DWORD length = GetTempPathW(MAX_PATH + 1, folder);
  // On success the length leaves out the terminator, so anything above MAX_PATH means the folder
  // did not fit.
  if (length == 0 || length > MAX_PATH) return std::string();
  return Utf8Of(folder, length);
}

HANDLE CreateNamed(const char* path, DWORD access, DWORD share, DWORD disposition) {
  return CreateFileW(WideOf(path).c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL,
                     nullptr);
}

bool MoveReplacing(const char* from, const char* to) {
  return MoveFileExW(WideOf(from).c_str(), WideOf(to).c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

void DeleteNamed(const char* path) { DeleteFileW(WideOf(path).c_str()); }

std::FILE* OpenForWriting(const char* path, bool binary) {
  return _wfopen(WideOf(path).c_str(), binary ? L"wb" : L"w");
}

LONG OpenMachineKey(const char* path, HKEY* key) {
  // No view flag: as a 32-bit program the tool sees the view the server
  // writes its settings to.
  return RegOpenKeyExW(HKEY_LOCAL_MACHINE, WideOf(path).c_str(), 0, KEY_QUERY_VALUE, key);
}

LONG QueryValue(HKEY key, const char* name, void* data, DWORD* size) {
  const std::wstring wideName = WideOf(name);
  DWORD type = 0, bytes = 0;
  // The first call passes no buffer and only learns the value's type and its size in bytes.
  LONG result = RegQueryValueExW(key, wideName.c_str(), nullptr, &type, nullptr, &bytes);
  if (result != ERROR_SUCCESS) return result;
  // A value that is not text goes straight into the caller's buffer under the caller's size.
  if (type != REG_SZ && type != REG_EXPAND_SZ && type != REG_MULTI_SZ)
    return RegQueryValueExW(key, wideName.c_str(), nullptr, nullptr, static_cast<BYTE*>(data), size);
  // Text comes as UTF-16 and is kept as UTF-8, terminator and all.
  std::wstring wide(bytes / sizeof(wchar_t) + 1, L'\0');
  // The string has one wide character beyond the measured bytes, so even a value stored without a
  // terminator ends in zero.
  DWORD got = bytes;
  result = RegQueryValueExW(key, wideName.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(&wide[0]), &got);
  // A value that grew since the first call fails here with ERROR_MORE_DATA, which is returned.
  if (result != ERROR_SUCCESS) return result;
  // Converts exactly the characters the registry gave: "ab" stored with its terminator is 6 bytes,
  // 3 wide characters, and becomes the 3 bytes "ab\0".
  const std::string text = Utf8Of(wide.data(), got / sizeof(wchar_t));
  // Too small a buffer gets the size needed and nothing copied, the same contract as the ANSI
  // side.
  if (text.size() > *size) {
    *size = static_cast<DWORD>(text.size());
    return ERROR_MORE_DATA;
  }
  // The size passed back is the UTF-8 size, which can differ from the registry's byte count.
  std::memcpy(data, text.data(), text.size());
  *size = static_cast<DWORD>(text.size());
  return ERROR_SUCCESS;
}

}  // namespace platform::names
