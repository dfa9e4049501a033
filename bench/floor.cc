// The least any one-file-at-a-time reader can do for a queue: list the
// directory and read every command file once, opened relative to the
// listed directory (openat) and read until read returns 0, as the tool
// reads, then closed; nothing else.
//
// usage: floor DIRECTORY
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const int directory = open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* dir = directory < 0 ? nullptr : fdopendir(directory);
  if (!dir) return 1;
  static char buffer[64 * 1024];
  unsigned long files = 0, bytes = 0;
  while (const dirent* entry = readdir(dir)) {
    const std::size_t length = std::strlen(entry->d_name);
    if (length < 4 || strcasecmp(entry->d_name + length - 4, ".mai") != 0) continue;
    const int fd = openat(directory, entry->d_name, O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;) bytes += static_cast<unsigned long>(got);
    close(fd);
    ++files;
  }
  closedir(dir);
  std::printf("%lu files, %lu bytes\n", files, bytes);
  return 0;
}
