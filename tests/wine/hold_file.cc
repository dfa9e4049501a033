// Holds a file open the way a mail server holds a message it is working on:
// with no sharing, so that no other program can open it; or, with
// "read-write", the way an exporter's collector reads one: sharing reading
// and writing but not deletion, so that nothing can be renamed over it.
// Says "held" on standard output once it has the file, then lets go after
// SECONDS (a fraction is fine).
//
// usage: hold_file PATH SECONDS [read-write]   (a Windows program, run under Wine)
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const bool readWrite = argc > 3 && std::strcmp(argv[3], "read-write") == 0;
  const HANDLE file = CreateFileA(argv[1], readWrite ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE,
                                  readWrite ? FILE_SHARE_READ | FILE_SHARE_WRITE : 0, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    std::printf("cannot hold %s: error %lu\n", argv[1], GetLastError());
    return 1;
  }
  std::printf("held\n");
  std::fflush(stdout);
  Sleep(static_cast<DWORD>(std::atof(argv[2]) * 1000));
  CloseHandle(file);
  return 0;
}
