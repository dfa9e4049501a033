// The only door to the operating system. Everything else in the tool calls
// these functions and never learns which system it runs on.
//
// Each function maps onto one Windows call, which the Windows build makes
// directly; the POSIX build reaches a Windows installation kept in a Wine
// prefix. Paths given to these functions use the backslash as separator,
// except the report path, which is built from TemporaryFolder() and so is
// already in the system's own form.
//
// Where a Windows call below is named with its ANSI form (RegOpenKeyExA,
// _findfirst, fopen, CreateFileA ...), that is twqueuediag's, bytes in the
// system's code page; twqueuestat.exe is linked with the wide forms
// (RegOpenKeyExW, FindFirstFileExW, _wfopen, CreateFileW ...) and keeps
// every name as UTF-8 on its side.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// --- The process -----------------------------------------------------------

// Called first: makes the process's surroundings safe to write into. On
// POSIX a closed standard descriptor is opened on /dev/null (so no file of
// the tool takes its number), a broken pipe or a file-size limit becomes an
// ordinary write error instead of a signal, and child processes can be
// waited for whatever was inherited. Nothing to do on Windows.
void PrepareProcess();

// The program's arguments as the tool keeps text: argv as given on POSIX
// and for twqueuediag; twqueuestat.exe takes them from the wide command
// line, as UTF-8, so that a path outside the ANSI code page reaches it
// whole.
std::vector<std::string> ProgramArguments(int argc, char** argv);

// --- Text for people ----------------------------------------------------------

// fwrite of `text` to `stream`, except where the stream is a Windows
// console: there it goes out as characters (WriteConsoleW), UTF-8 read as
// UTF-8 and any other byte through the ANSI code page, and a character
// split across two writes stays whole; the console's code page is never
// changed. False when the write failed, errno saying why.
bool WriteText(std::FILE* stream, std::string_view text);

// --- Registry, under HKEY_LOCAL_MACHINE ------------------------------------

struct RegistryKey;

// RegOpenKeyEx(HKEY_LOCAL_MACHINE, path, 0, KEY_QUERY_VALUE): null when the
// key cannot be opened.
RegistryKey* OpenMachineKey(const char* path);

// RegQueryValueEx without asking for the type (twqueuestat's wide form
// gives a text value as UTF-8). `size` holds the room in
// `data` on entry and the size of the value on success. A value larger than
// the room fails and copies nothing.
bool QueryValue(RegistryKey* key, const char* name, void* data, std::uint32_t* size);

// RegCloseKey.
void CloseKey(RegistryKey* key);

// Why the last OpenMachineKey found no key when the settings themselves
// could not be read (the hive is missing or unreadable, no descriptor was
// free, access was refused), in words with the file or key it concerns;
// empty when the key is simply not there.
std::string RegistryProblem();

// --- Directory enumeration and the command files it names ----------------

// How a path given to the layer is written. Tool: the tool's own form
// (backslashes, drive letters), which the POSIX build finds inside the Wine
// prefix as Windows would, letter case and all. System: a path the user
// typed on this system, used as it stands.
enum class PathForm { Tool, System };

struct Listing;

// What became of starting a listing.
enum class ListingResult {
  Okay,        // *listing and the first name are set
  NoMatch,     // nothing matches, or there is no such directory
  Unreadable,  // the directory is there but cannot be read (permission, I/O)
};

// _findfirst64i32: starts listing the entries that match a wildcard pattern
// such as "DIR\*.MAI" and delivers the first bare name. The directory is
// everything before the pattern's last backslash, in the form given. The
// listing owns the directory it listed until it is closed: the files it
// names are opened through it. On Unreadable, *reason says why, in words.
ListingResult FindFirstEntry(const char* pattern, PathForm form, Listing** listing, const char** name,
                             std::string* reason);

// _findnext64i32: the next bare name, or false at the end.
bool FindNextEntry(Listing* listing, const char** name);

// How many entries the listing holds; -1 where the system tells only one
// at a time (Windows).
std::int64_t ListedEntryCount(Listing* listing);

// _findclose. Any file opened through the listing must be closed first.
void CloseListing(Listing* listing);

struct TextFile;

// What became of opening a listed name. Every result but Okay reads as a
// file that cannot be opened; the difference is for those who report it.
enum class OpenResult {
  Okay,
  Gone,        // no longer there: the server delivered it since the listing
  NotAFile,    // a directory, FIFO, socket, device or dangling link, never opened
  Busy,        // held by another program that shares it with no one (a lock)
  Denied,      // there, but this user may not read it
  OtherError,  // there, but the system refused it otherwise (an I/O error)
  // The process may open no more files (its limit, or the system's): the
  // tool's limit, never the file's.
  NoDescriptors,
};

// fopen("DIR\name", "r") for a name this listing delivered, taken exactly
// as delivered inside the listed directory. Read-only, text mode (a carriage
// return before a line feed is dropped, Ctrl-Z ends the file), never
// blocking. Sets *file only on Okay. One file of a listing is open at a time.
OpenResult OpenListedFile(Listing* listing, const char* name, TextFile** file);

// fgets: reads at most size-1 characters, stopping after a line feed, and
// terminates the text with a zero byte. False when nothing was read (end of
// file or a read error; ReadFailed tells them apart).
bool ReadTextLine(TextFile* file, char* buffer, int size);

// ferror: a read of the file failed, so what was read is not all of it.
bool ReadFailed(TextFile* file);

// fclose.
void CloseTextFile(TextFile* file);

// A time in seconds since 1970 UTC, and whether there is one at all: the
// epoch itself is a time like any other.
struct FileTime {
  bool known = false;
  std::int64_t seconds = 0;
};

// A file's creation and last-write times and its size. Rewriting a file
// moves its last-write time, never its creation time; a copy may have a
// creation time of its own, or none where the file system keeps none.
struct FileFacts {
  FileTime created;
  FileTime written;
  std::int64_t size = -1;  // bytes; -1 where not known
};

// The times and size of an open listed file: what the listing gave
// (_finddata's time_create, time_write and size) on Windows, what the statx
// at the open gave on POSIX (the birth time where the file system keeps
// one), so they cost no call of their own.
FileFacts FileFactsOf(TextFile* file);

// The times and size of a listed name that could not be opened, where the listing or
// a look at the name (without opening it) can still tell.
FileFacts ListedFileFacts(Listing* listing, const char* name);

// GetFileAttributesA: true when the path, in the form given, names a
// directory.
bool IsDirectory(const char* path, PathForm form);

// What a path, in the form given, names: a folder; nothing; something
// that is no folder; or a path the system refuses to follow, *reason its
// words ("permission denied").
enum class FolderState { Folder, Missing, NotAFolder, Unreachable };
FolderState FolderStateOf(const char* path, PathForm form, std::string* reason);

// GetFullPathNameA: the folder a path names, absolute, in this system's own
// form and ending in a separator, so that a listed name appended to it makes
// the path a person or a script can use; empty when it cannot be found.
std::string SystemFolderPath(const char* path, PathForm form);

// _setmode(_fileno(stdout), _O_BINARY): standard output takes line ends as
// written, for a format with line ends of its own (CSV's CR LF). Nothing to
// do on POSIX.
void UseBinaryStandardOutput();

// --- Temporary folder, report file, viewer ---------------------------------

// GetTempPathA with 1024 bytes: the user's temporary folder, absolute and
// ending in a path separator; empty when it cannot be found.
std::string TemporaryFolder();

// How a new file is written, and who may read it.
struct NewFileOptions {
  bool binary = false;    // line ends as written; otherwise text mode (CR LF on Windows)
  bool ownerOnly = true;  // POSIX: mode 0600; otherwise what the umask leaves of 0666
  bool shared = false;    // Windows: others may open it too while it is written (for ReplaceNow)
};

// A new file of a unique name beside `path` (in the same folder, its name
// starting with path's own), for writing: created exclusively, never
// through a link (CreateFileA with CREATE_NEW on Windows). Sets *newPath.
// Null when it cannot be created.
std::FILE* CreateFileBeside(const char* path, std::string* newPath, const NewFileOptions& options = {});

// MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING): renames `from` over
// `to`, replacing whatever stands there rather than writing into it.
bool RenameOver(const char* from, const char* to);

// RenameOver for an output that another program may be reading: on
// Windows a reader that shares no deletion (an exporter's textfile
// collector) makes the rename fail for a moment, so a sharing violation or
// a refusal is tried again, for about two seconds. POSIX renames over a
// file however it is held.
bool RenameOverWhenFree(const char* from, const char* to);

// DeleteFileA.
void RemoveFile(const char* path);

// Why the last CreateFileBeside, RenameOver, RenameOverWhenFree or
// OpenOutputStream failed, in words: "permission denied". Asked at once.
std::string LastFailure();

// Why a write or flush to `stream` just failed with errno `error`, in
// words: "broken pipe", "no space left on device". Asked at once, before
// the stream is closed: on Windows the runtime folds a closed pipe into
// EINVAL, and the system's error or the handle's type tells it. `stream`
// may be null once closed.
std::string WriteFailureText(std::FILE* stream, int error);

// What stands at the path an output is to be written to.
enum class OutputTarget {
  Replaceable,  // nothing, or a regular file: a new file is put in place (a link is replaced, never followed)
  Stream,       // a character device or a pipe, directly or through links (/dev/null, NUL): written into
  Refused,      // a directory, a block device or a socket: never written
};

// What `path` (a path of this system) names for an output; for Refused,
// *what says what it is ("a directory").
OutputTarget OutputTargetOf(const char* path, std::string* what);

// fopen(path, "w") of a Stream target, as the shell's ">" opens it: the
// device or pipe written into, nothing created or replaced. Null when it
// cannot be opened.
std::FILE* OpenOutputStream(const char* path, bool binary);

// ShellExecuteA(NULL, "Open", path, NULL, NULL, SW_SHOWMAXIMIZED): false when
// the shell could not open the file.
bool OpenInViewer(const char* path);

// --- The terminal, for a display that redraws itself ----------------------

// Whether standard output is a terminal (a console on Windows).
bool OutputIsTerminal();

// Makes the terminal take the VT sequences that move the cursor and clear
// lines: SetConsoleMode with ENABLE_VIRTUAL_TERMINAL_PROCESSING on Windows,
// which older consoles refuse; on POSIX any terminal but TERM=dumb. False
// when it takes none.
bool EnableTerminalSequences();

// The size of the terminal's window; 0 where not known.
struct TerminalWindow {
  int rows = 0;
  int columns = 0;
};
TerminalWindow TerminalWindowSize();

// A console that takes no sequences cleared, the cursor at its top
// (FillConsoleOutputCharacterA, SetConsoleCursorPosition); nothing on POSIX.
void ClearConsole();

// Ctrl-C (SIGINT, SIGTERM and SIGHUP on POSIX; the console's Ctrl-C, Ctrl-Break and
// close events on Windows) calls `interrupted` instead of ending the
// process. It runs in a signal handler or on another thread, so it may only
// set a flag.
void CatchInterrupt(void (*interrupted)());

// --- A deadline -------------------------------------------------------------

// For a run that must end in time (a monitoring check): after `seconds`,
// wherever the run is (even blocked in a read, an open or a write),
// `expired` is called, from a signal handler on POSIX (SIGALRM, with
// SIGINT, SIGTERM and SIGHUP held off meanwhile) and from a timer-queue
// thread on Windows, so it may use only WriteNow, ReplaceNow, RemoveFile,
// ExitNow and ArmDeadline itself (a second deadline for its own writes).
// False when no deadline could be set.
bool ArmDeadline(unsigned seconds, void (*expired)());

// write(2) / WriteFile to the descriptor or handle under `stream`
// (stdout, stderr or an output stream): no buffer, no lock; a console
// takes characters, as from WriteText.
void WriteNow(std::FILE* stream, const char* text, std::size_t length);

// For `expired`: `text` put in place at `path`, and the new file at
// `newPath` (made by CreateFileBeside with `shared`, and perhaps still
// being written by the run) gone. No buffer, no lock; false when any step
// fails, and the file at `path` is then as it was.
bool ReplaceNow(const char* newPath, const char* path, const char* text, std::size_t length);

// _exit / TerminateProcess: ends the process at once with `status`.
[[noreturn]] void ExitNow(int status);

// Ctrl-C, SIGTERM and SIGHUP on POSIX (the console's Ctrl-C, Ctrl-Break
// and close events on Windows) call `cleanUp`, which may use only
// RemoveFile, and then end the process as they would have without it.
void EndOnInterrupt(void (*cleanUp)());

// --- The system's log -------------------------------------------------------

// How grave an event is: the Event Log's types, syslog's priorities.
enum class EventSeverity { Information, Warning, Error };

// One event of `source` in the system's log: ReportEventW to the
// Application log (RegisterEventSourceW, event ID `eventId`, the type of
// `severity`, `text` its one string, UTF-8 or else the ANSI code page) on
// Windows; syslog(3) with the ident `source` and the priority of
// `severity` on POSIX. False where it could not be written (Windows says;
// syslog does not). May be called from `expired` too: a second deadline
// bounds it.
bool WriteSystemLog(const char* source, unsigned eventId, EventSeverity severity, const char* text);

// MessageBoxA(NULL, text, caption, MB_ICONWARNING).
void ShowWarning(const char* caption, const char* text);

}  // namespace platform
