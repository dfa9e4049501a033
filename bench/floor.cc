// The least any tool can do for a queue: list the directory and read every
// command file once with open/read/close, nothing else.
//
// usage: floor DIRECTORY
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  DIR* dir = opendir(argv[1]);
  if (!dir) return 1;
  static char buffer[64 * 1024];
  unsigned long files = 0, bytes = 0;
  const std::string base = std::string(argv[1]) + "/";
  while (const dirent* entry = readdir(dir)) {
    const std::size_t length = std::strlen(entry->d_name);
    if (length < 4 || strcasecmp(entry->d_name + length - 4, ".mai") != 0) continue;
    const int fd = open((base + entry->d_name).c_str(), O_RDONLY);
    if (fd < 0) continue;
    for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;) bytes += static_cast<unsigned long>(got);
    close(fd);
    ++files;
  }
  closedir(dir);
  std::printf("%lu files, %lu bytes\n", files, bytes);
  return 0;
}
