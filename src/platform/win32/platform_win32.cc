// The Windows build: each function is the Windows call it stands for.
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <shellapi.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/platform.h"
#include "platform/win32/system_errors.h"

namespace platform {

void PrepareProcess() {}

struct RegistryKey {
  HKEY handle;
};

RegistryKey* OpenMachineKey(const char* path) {
  // No view flag: as a 32-bit program the tool sees the view the server
  // writes its settings to.
  HKEY handle;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_QUERY_VALUE, &handle) != ERROR_SUCCESS) return nullptr;
  return new RegistryKey{handle};
}

bool QueryValue(RegistryKey* key, const char* name, void* data, std::uint32_t* size) {
  DWORD room = *size;
  const LONG result = RegQueryValueExA(key->handle, name, nullptr, nullptr, static_cast<BYTE*>(data), &room);
  *size = room;
  return result == ERROR_SUCCESS;
}

void CloseKey(RegistryKey* key) {
  RegCloseKey(key->handle);
  delete key;
}

struct Listing {
  intptr_t handle;
  _finddata64i32_t entry;
  std::string directory;  // the pattern's folder, with its separator
  bool fileOpen;
};

ListingResult FindFirstEntry(const char* pattern, PathForm, Listing** found, const char** name,
                             std::string* reason) {
  // One form of path on Windows: what the user types is what the tool builds.
  const std::string text = pattern;
  const std::size_t cut = text.find_last_of("\\/:");
  auto* listing =
      new Listing{-1, {}, cut == std::string::npos ? std::string() : text.substr(0, cut + 1), false};
  SetLastError(ERROR_SUCCESS);
  listing->handle = _findfirst64i32(pattern, &listing->entry);
  if (listing->handle == -1) {
    const int error = errno;
    const DWORD systemError = GetLastError();
    delete listing;
    const ListingResult result = ListingResultOf(error, systemError);
    if (result == ListingResult::Unreadable && reason) *reason = SystemErrorText(systemError);
    return result;
  }
  *name = listing->entry.name;
  *found = listing;
  return ListingResult::Okay;
}

bool FindNextEntry(Listing* listing, const char** name) {
  if (_findnext64i32(listing->handle, &listing->entry) != 0) return false;
  *name = listing->entry.name;
  return true;
}

std::int64_t ListedEntryCount(Listing*) { return -1; }

void CloseListing(Listing* listing) {
  _findclose(listing->handle);
  delete listing;
}

struct TextFile {
  std::FILE* stream;
  Listing* owner;
  FileTimes times;
};

namespace {

// The times the listing gave for the entry it delivered last; another name
// asks the file system (st_ctime is the creation time on Windows).
FileTimes TimesOfEntry(const Listing* listing, const char* name, int fd) {
  if (std::strcmp(name, listing->entry.name) == 0)
    return {{true, static_cast<std::int64_t>(listing->entry.time_create)},
            {true, static_cast<std::int64_t>(listing->entry.time_write)}};
  struct _stat64 info;
  const int looked = fd >= 0 ? _fstat64(fd, &info) : _stat64((listing->directory + name).c_str(), &info);
  if (looked != 0) return {};
  return {{true, static_cast<std::int64_t>(info.st_ctime)}, {true, static_cast<std::int64_t>(info.st_mtime)}};
}

}  // namespace

OpenResult OpenListedFile(Listing* listing, const char* name, TextFile** file) {
  // A Windows name holds no separator, so the folder and the name make the
  // listed entry's path exactly.
  if (listing->fileOpen) return OpenResult::OtherError;
  const bool listedLast = std::strcmp(name, listing->entry.name) == 0;
  if (listedLast && (listing->entry.attrib & _A_SUBDIR)) return OpenResult::NotAFile;
  auto* opened = new TextFile{nullptr, listing, {}};
  opened->stream = std::fopen((listing->directory + name).c_str(), "r");
  if (!opened->stream) {
    // _doserrno keeps the system's reason: a file the server holds open
    // without sharing is busy, not unreadable.
    const int error = errno;
    const unsigned long systemError = _doserrno;
    delete opened;
    return OpenResultOf(error, systemError);
  }
  // The listing has the time of the entry it delivered last; another name
  // asks the file.
  opened->times = TimesOfEntry(listing, name, _fileno(opened->stream));
  *file = opened;
  listing->fileOpen = true;
  return OpenResult::Okay;
}

bool ReadTextLine(TextFile* file, char* buffer, int size) {
  // The runtime's text mode drops the CR of each CRLF and stops at Ctrl-Z.
  return std::fgets(buffer, size, file->stream) != nullptr;
}

bool ReadFailed(TextFile* file) { return std::ferror(file->stream) != 0; }

FileTimes FileTimesOf(TextFile* file) { return file->times; }

FileTimes ListedFileTimes(Listing* listing, const char* name) { return TimesOfEntry(listing, name, -1); }

bool IsDirectory(const char* path, PathForm) {
  const DWORD attributes = GetFileAttributesA(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

void UseBinaryStandardOutput() {
  std::fflush(stdout);
  _setmode(_fileno(stdout), _O_BINARY);
}

void CloseTextFile(TextFile* file) {
  std::fclose(file->stream);
  file->owner->fileOpen = false;
  delete file;
}

std::string TemporaryFolder() {
  char folder[1024];
  const DWORD length = GetTempPathA(sizeof folder, folder);
  if (length == 0 || length >= sizeof folder) return std::string();
  return std::string(folder, length);
}

std::FILE* CreateFileBeside(const char* path, std::string* newPath, const NewFileOptions& options) {
  // CREATE_NEW fails on anything that stands at the name, a link included,
  // so a taken name is passed over and never opened.
  HANDLE handle = INVALID_HANDLE_VALUE;
  for (unsigned attempt = 0; attempt < 100 && handle == INVALID_HANDLE_VALUE; ++attempt) {
    char suffix[48];
    std::snprintf(suffix, sizeof suffix, ".%lu-%lu-%u", static_cast<unsigned long>(GetCurrentProcessId()),
                  static_cast<unsigned long>(GetTickCount()), attempt);
    *newPath = std::string(path) + suffix;
    handle =
        CreateFileA(newPath->c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS &&
        GetLastError() != ERROR_ALREADY_EXISTS)
      break;
  }
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  // Who may read it follows the folder's permissions, as for any new file.
  const int fd =
      _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | (options.binary ? _O_BINARY : _O_TEXT));
  if (fd < 0) CloseHandle(handle);
  std::FILE* stream = fd < 0 ? nullptr : _fdopen(fd, options.binary ? "wb" : "w");
  if (fd >= 0 && !stream) _close(fd);
  if (!stream) DeleteFileA(newPath->c_str());
  return stream;
}

bool RenameOver(const char* from, const char* to) {
  return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING) != 0;
}

void RemoveFile(const char* path) { DeleteFileA(path); }

bool OpenInViewer(const char* path) {
  std::fflush(stdout);
  const HINSTANCE result = ShellExecuteA(nullptr, "Open", path, nullptr, nullptr, SW_SHOWMAXIMIZED);
  return reinterpret_cast<INT_PTR>(result) > 32;
}

namespace {

void (*deadlineExpired)() = nullptr;

VOID CALLBACK OnDeadline(PVOID, BOOLEAN) {
  if (deadlineExpired) deadlineExpired();
}

}  // namespace

bool ArmDeadline(unsigned seconds, void (*expired)()) {
  deadlineExpired = expired;
  HANDLE timer = nullptr;
  return CreateTimerQueueTimer(&timer, nullptr, OnDeadline, nullptr, static_cast<DWORD>(seconds) * 1000, 0,
                               WT_EXECUTEONLYONCE) != 0;
}

void WriteNow(bool toError, const char* text, std::size_t length) {
  DWORD written = 0;
  WriteFile(GetStdHandle(toError ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE), text, static_cast<DWORD>(length),
            &written, nullptr);
}

void ExitNow(int status) {
  // Not ExitProcess: the main thread may hold the runtime's locks.
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status));
  for (;;) {
  }
}

void ShowWarning(const char* caption, const char* text) {
  std::fflush(stdout);
  MessageBoxA(nullptr, text, caption, MB_ICONWARNING);
}

}  // namespace platform
