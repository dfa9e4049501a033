// Opens each path of a list the way any Windows program would take it
// back from twqueuestat: one UTF-8 path per line, converted to UTF-16 and
// opened with CreateFileW. Prints "opened N of M" and each path that did
// not open; exits 0 only when every one did.
//
// usage: twq_open_listed.exe LIST_FILE
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  std::ifstream list(argv[1], std::ios::binary);
  int opened = 0, listed = 0;
  for (std::string path; std::getline(list, path);) {
    if (path.empty()) continue;
    ++listed;
    const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(),
                                           static_cast<int>(path.size()), nullptr, 0);
    std::wstring wide(length > 0 ? static_cast<std::size_t>(length) : 0, L'\0');
    if (length > 0)
      MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(), static_cast<int>(path.size()), &wide[0],
                          length);
    const HANDLE file = length > 0 ? CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)
                                   : INVALID_HANDLE_VALUE;
    if (file == INVALID_HANDLE_VALUE) {
      std::printf("not opened (error %lu): %s\n", static_cast<unsigned long>(GetLastError()), path.c_str());
      continue;
    }
    CloseHandle(file);
    ++opened;
  }
  std::printf("opened %d of %d\n", opened, listed);
  return opened == listed && listed > 0 ? 0 : 1;
}
