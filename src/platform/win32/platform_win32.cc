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

#include "common/ascii.h"
#include "platform/platform.h"
#include "platform/win32/system_errors.h"
#include "platform/win32/system_names.h"
#include "platform/win32/wide_text.h"

namespace platform {

void PrepareProcess() {}

std::vector<std::string> ProgramArguments(int argc, char** argv) { return names::Arguments(argc, argv); }

struct RegistryKey {
  HKEY handle;
};

namespace {

std::string registryProblem;

}  // namespace

RegistryKey* OpenMachineKey(const char* path) {
  HKEY handle;
  registryProblem.clear();
  const LONG result = names::OpenMachineKey(path, &handle);
  if (result == ERROR_SUCCESS) return new RegistryKey{handle};
  if (result != ERROR_FILE_NOT_FOUND && result != ERROR_PATH_NOT_FOUND)
    registryProblem = "cannot open HKEY_LOCAL_MACHINE\\" + std::string(path) + ": " +
                      SystemErrorText(static_cast<unsigned long>(result));
  return nullptr;
}

std::string RegistryProblem() { return registryProblem; }

bool QueryValue(RegistryKey* key, const char* name, void* data, std::uint32_t* size) {
  DWORD room = *size;
  const LONG result = names::QueryValue(key->handle, name, data, &room);
  *size = room;
  return result == ERROR_SUCCESS;
}

void CloseKey(RegistryKey* key) {
  RegCloseKey(key->handle);
  delete key;
}

struct Listing {
  names::Search* search;
  names::Found entry;
  std::string directory;  // the pattern's folder, with its separator
  bool fileOpen;
};

ListingResult FindFirstEntry(const char* pattern, PathForm, Listing** found, const char** name,
                             std::string* reason) {
  // One form of path on Windows: what the user types is what the tool builds.
  const std::string text = pattern;
  const std::size_t cut = text.find_last_of("\\/:");
  auto* listing =
      new Listing{nullptr, {}, cut == std::string::npos ? std::string() : text.substr(0, cut + 1), false};
  int error = 0;
  unsigned long systemError = 0;
  listing->search = names::StartSearch(pattern, &listing->entry, &error, &systemError);
  if (!listing->search) {
    delete listing;
    const ListingResult result = ListingResultOf(error, systemError);
    if (result == ListingResult::Unreadable && reason) *reason = SystemErrorText(systemError);
    return result;
  }
  *name = listing->entry.name.c_str();
  *found = listing;
  return ListingResult::Okay;
}

bool FindNextEntry(Listing* listing, const char** name) {
  if (!names::NextFound(listing->search, &listing->entry)) return false;
  *name = listing->entry.name.c_str();
  return true;
}

std::int64_t ListedEntryCount(Listing*) { return -1; }

void CloseListing(Listing* listing) {
  names::EndSearch(listing->search);
  delete listing;
}

struct TextFile {
  std::FILE* stream;
  Listing* owner;
  FileFacts facts;
};

namespace {

// The times and size the listing gave for the entry it delivered last; another name
// asks the file system (st_ctime is the creation time on Windows).
FileFacts FactsOfEntry(const Listing* listing, const char* name, int fd) {
  if (listing->entry.name == name) return listing->entry.facts;
  struct _stat64 info;
  const bool looked =
      fd >= 0 ? _fstat64(fd, &info) == 0 : names::StatAt((listing->directory + name).c_str(), &info);
  if (!looked) return {};
  return {{true, static_cast<std::int64_t>(info.st_ctime)},
          {true, static_cast<std::int64_t>(info.st_mtime)},
          static_cast<std::int64_t>(info.st_size)};
}

}  // namespace

OpenResult OpenListedFile(Listing* listing, const char* name, TextFile** file) {
  // A Windows name holds no separator, so the folder and the name make the
  // listed entry's path exactly.
  if (listing->fileOpen) return OpenResult::OtherError;
  const bool listedLast = listing->entry.name == name;
  if (listedLast && listing->entry.folder) return OpenResult::NotAFile;
  auto* opened = new TextFile{nullptr, listing, {}};
  opened->stream = names::OpenForReading((listing->directory + name).c_str());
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
  opened->facts = FactsOfEntry(listing, name, _fileno(opened->stream));
  *file = opened;
  listing->fileOpen = true;
  return OpenResult::Okay;
}

bool ReadTextLine(TextFile* file, char* buffer, int size) {
  // The runtime's text mode drops the CR of each CRLF and stops at Ctrl-Z.
  return std::fgets(buffer, size, file->stream) != nullptr;
}

bool ReadFailed(TextFile* file) { return std::ferror(file->stream) != 0; }

FileFacts FileFactsOf(TextFile* file) { return file->facts; }

FileFacts ListedFileFacts(Listing* listing, const char* name) { return FactsOfEntry(listing, name, -1); }

bool IsDirectory(const char* path, PathForm) {
  const DWORD attributes = names::AttributesOf(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

FolderState FolderStateOf(const char* path, PathForm, std::string* reason) {
  const DWORD attributes = names::AttributesOf(path);
  if (attributes != INVALID_FILE_ATTRIBUTES)
    return attributes & FILE_ATTRIBUTE_DIRECTORY ? FolderState::Folder : FolderState::NotAFolder;
  const DWORD error = GetLastError();
  if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return FolderState::Missing;
  *reason = SystemErrorText(error);
  return FolderState::Unreachable;
}

std::string SystemFolderPath(const char* path, PathForm) {
  std::string folder = names::FullPathOf(path);
  if (folder.empty()) return folder;
  if (folder.back() != '\\' && folder.back() != '/') folder += '\\';
  return folder;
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

std::string TemporaryFolder() { return names::TemporaryPath(); }

namespace {

// The new file's name keeps what of path's own name leaves room for its
// suffix within the 255 characters of a name (the backstop's "-t" too).
std::string NameBeside(const char* path) {
  std::string name = path;
  const std::size_t separator = name.find_last_of("\\/:");
  const std::size_t nameStart = separator == std::string::npos ? 0 : separator + 1;
  constexpr std::size_t kMostKept = 200;
  if (name.size() - nameStart > kMostKept) name.resize(nameStart + kMostKept);
  return name;
}

}  // namespace

std::FILE* CreateFileBeside(const char* path, std::string* newPath, const NewFileOptions& options) {
  const std::string base = NameBeside(path);
  // CREATE_NEW fails on anything that stands at the name, a link included,
  // so a taken name is passed over and never opened.
  HANDLE handle = INVALID_HANDLE_VALUE;
  for (unsigned attempt = 0; attempt < 100 && handle == INVALID_HANDLE_VALUE; ++attempt) {
    char suffix[48];
    std::snprintf(suffix, sizeof suffix, ".%lu-%lu-%u", static_cast<unsigned long>(GetCurrentProcessId()),
                  static_cast<unsigned long>(GetTickCount()), attempt);
    *newPath = base + suffix;
    handle = names::CreateNamed(newPath->c_str(), GENERIC_WRITE,
                                options.shared ? FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE : 0,
                                CREATE_NEW);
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
  if (!stream) names::DeleteNamed(newPath->c_str());
  return stream;
}

bool RenameOver(const char* from, const char* to) { return names::MoveReplacing(from, to); }

bool RenameOverWhenFree(const char* from, const char* to) {
  for (int waited = 0;; waited += 50) {
    if (names::MoveReplacing(from, to)) return true;
    const DWORD error = GetLastError();
    if ((error != ERROR_SHARING_VIOLATION && error != ERROR_ACCESS_DENIED) || waited >= 2000) return false;
    Sleep(50);
    SetLastError(error);
  }
}

void RemoveFile(const char* path) { names::DeleteNamed(path); }

std::string LastFailure() { return SystemErrorText(GetLastError()); }

std::string WriteFailureText(std::FILE* stream, int error) {
  const DWORD system = GetLastError();
  if (system == ERROR_NO_DATA || system == ERROR_BROKEN_PIPE || error == EPIPE) return "broken pipe";
  if (system == ERROR_DISK_FULL || system == ERROR_HANDLE_DISK_FULL || error == ENOSPC)
    return "no space left on device";
  // The runtime folds a pipe whose reader is gone into EINVAL: a write to
  // a pipe fails for no other reason.
  const HANDLE handle =
      stream ? reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream))) : INVALID_HANDLE_VALUE;
  if (error == EINVAL && handle != INVALID_HANDLE_VALUE && GetFileType(handle) == FILE_TYPE_PIPE)
    return "broken pipe";
  return ascii::InSentence(std::strerror(error));
}

OutputTarget OutputTargetOf(const char* path, std::string* what) {
  const DWORD attributes = names::AttributesOf(path);
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    *what = "a folder";
    return OutputTarget::Refused;
  }
  // A device (NUL, CON) or a pipe is written into; asking needs a handle
  // that reads and writes nothing.
  const HANDLE handle =
      names::CreateNamed(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING);
  if (handle == INVALID_HANDLE_VALUE) return OutputTarget::Replaceable;
  const DWORD type = GetFileType(handle);
  CloseHandle(handle);
  return type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE ? OutputTarget::Stream : OutputTarget::Replaceable;
}

std::FILE* OpenOutputStream(const char* path, bool binary) { return names::OpenForWriting(path, binary); }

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

bool ReplaceNow(const char* newPath, const char* path, const char* text, std::size_t length) {
  // The run's thread may still be writing its new file: the text goes into
  // a file of its own, and the run's goes once the process ends (it shares
  // deletion).
  const std::string ownPath = std::string(newPath) + "-t";
  const HANDLE file = names::CreateNamed(ownPath.c_str(), GENERIC_WRITE, 0, CREATE_NEW);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool whole =
      WriteFile(file, text, static_cast<DWORD>(length), &written, nullptr) && written == length;
  CloseHandle(file);
  names::DeleteNamed(newPath);
  if (whole && RenameOverWhenFree(ownPath.c_str(), path)) return true;
  names::DeleteNamed(ownPath.c_str());
  return false;
}

void ExitNow(int status) {
  // Not ExitProcess: the main thread may hold the runtime's locks.
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status));
  for (;;) {
  }
}

bool WriteSystemLog(const char* source, unsigned eventId, EventSeverity severity, const char* text) {
  // UTF-8 as the tool keeps it; bytes that are not are the ANSI code page's.
  const std::wstring name = WideOf(source);
  const std::wstring message = WideOf(text);
  const HANDLE log = RegisterEventSourceW(nullptr, name.c_str());
  if (!log) return false;
  const WORD type = severity == EventSeverity::Error     ? EVENTLOG_ERROR_TYPE
                    : severity == EventSeverity::Warning ? EVENTLOG_WARNING_TYPE
                                                         : EVENTLOG_INFORMATION_TYPE;
  LPCWSTR strings[] = {message.c_str()};
  const bool written = ReportEventW(log, type, 0, eventId, nullptr, 1, 0, strings, nullptr) != 0;
  DeregisterEventSource(log);
  return written;
}

void ShowWarning(const char* caption, const char* text) {
  std::fflush(stdout);
  MessageBoxA(nullptr, text, caption, MB_ICONWARNING);
}

namespace {

void (*interruptHandler)() = nullptr;

BOOL WINAPI OnConsoleEvent(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) return FALSE;
  if (interruptHandler) interruptHandler();
  return TRUE;
}

}  // namespace

bool OutputIsTerminal() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

bool EnableTerminalSequences() {
  // Consoles before Windows 10 refuse the mode; some accept it and still
  // print the sequences (Wine's console on a Unix terminal). So a sequence
  // that moves nothing is written and the cursor looked at: where it moved,
  // the console printed it, and the text is wiped again.
  const HANDLE console = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  if (!GetConsoleMode(console, &mode)) return false;
  if (!(mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) &&
      !SetConsoleMode(console, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING))
    return false;
  std::fflush(stdout);
  CONSOLE_SCREEN_BUFFER_INFO before, after;
  if (!GetConsoleScreenBufferInfo(console, &before)) return false;
  static const char kProbe[] = "\x1b[0m";  // the default colours: no cursor movement
  DWORD written = 0;
  WriteConsoleA(console, kProbe, sizeof kProbe - 1, &written, nullptr);
  if (!GetConsoleScreenBufferInfo(console, &after)) return false;
  if (after.dwCursorPosition.X == before.dwCursorPosition.X &&
      after.dwCursorPosition.Y == before.dwCursorPosition.Y)
    return true;
  FillConsoleOutputCharacterA(console, ' ', sizeof kProbe - 1, before.dwCursorPosition, &written);
  SetConsoleCursorPosition(console, before.dwCursorPosition);
  SetConsoleMode(console, mode);
  return false;
}

TerminalWindow TerminalWindowSize() {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info)) return {};
  return {info.srWindow.Bottom - info.srWindow.Top + 1, info.srWindow.Right - info.srWindow.Left + 1};
}

void ClearConsole() {
  std::fflush(stdout);
  const HANDLE console = GetStdHandle(STD_OUTPUT_HANDLE);
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(console, &info)) return;
  const DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
  const COORD top = {0, 0};
  DWORD written = 0;
  FillConsoleOutputCharacterA(console, ' ', cells, top, &written);
  FillConsoleOutputAttribute(console, info.wAttributes, cells, top, &written);
  SetConsoleCursorPosition(console, top);
}

void CatchInterrupt(void (*interrupted)()) {
  interruptHandler = interrupted;
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

namespace {

void (*interruptCleanUp)() = nullptr;

BOOL WINAPI OnConsoleEnd(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT &&
      event != CTRL_LOGOFF_EVENT && event != CTRL_SHUTDOWN_EVENT)
    return FALSE;
  if (interruptCleanUp) interruptCleanUp();
  return FALSE;  // the default handler ends the process, as without this one
}

}  // namespace

void EndOnInterrupt(void (*cleanUp)()) {
  interruptCleanUp = cleanUp;
  SetConsoleCtrlHandler(OnConsoleEnd, TRUE);
}

}  // namespace platform
