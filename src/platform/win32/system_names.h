// The Windows calls of the layer that take or give a name. Each program
// links one set, chosen once in the build: twqueuediag the ANSI functions
// its design names (system_names_ansi.cc), so that its bytes stay what they
// were; twqueuestat the wide functions, with UTF-8 on the tool's side
// (system_names_wide.cc), so that any name Windows can hold is read and
// given back exactly. The rest of the layer calls only these.
#pragma once

#include <windows.h>

#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace platform::names {

// The command line's arguments in the names' form.
std::vector<std::string> Arguments(int argc, char** argv);

// One entry a folder search found.
struct Found {
  std::string name;
  bool folder = false;
  FileFacts facts;
};

struct Search;

// FindFirstFile on a wildcard pattern: the search and its first entry,
// or null with *runtimeError (errno, where the runtime stood between) and
// *systemError (GetLastError) saying why.
Search* StartSearch(const char* pattern, Found* found, int* runtimeError, unsigned long* systemError);
bool NextFound(Search* search, Found* found);
void EndSearch(Search* search);

// fopen(path, "r") in text mode; on failure errno and _doserrno say why.
std::FILE* OpenForReading(const char* path);

// _stat64 of the file at `path`, without opening it: false when it
// cannot be looked at.
bool StatAt(const char* path, struct _stat64* info);

// GetFileAttributes.
DWORD AttributesOf(const char* path);

// GetFullPathName: empty when it fails.
std::string FullPathOf(const char* path);

// GetTempPath: empty when it fails.
std::string TemporaryPath();

// CreateFile with no security attributes, template or special flags.
HANDLE CreateNamed(const char* path, DWORD access, DWORD share, DWORD disposition);

// MoveFileEx(from, to, MOVEFILE_REPLACE_EXISTING).
bool MoveReplacing(const char* from, const char* to);

// DeleteFile.
void DeleteNamed(const char* path);

// fopen(path, "w" or "wb").
std::FILE* OpenForWriting(const char* path, bool binary);

// RegOpenKeyEx under HKEY_LOCAL_MACHINE for reading values.
LONG OpenMachineKey(const char* path, HKEY* key);

// RegQueryValueEx into `data`: a text value as the tool keeps text, its
// size (with its terminator) in *size; a value larger than the room fails
// with ERROR_MORE_DATA and copies nothing.
LONG QueryValue(HKEY key, const char* name, void* data, DWORD* size);

}  // namespace platform::names
