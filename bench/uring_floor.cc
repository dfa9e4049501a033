// The least an io_uring reader can do for a queue in the tool's own order:
// list the directory, sort the names as the tool does (upper-case forms byte
// by byte), then read every command file with a window of 64 files in
// flight, each file's open, read and close linked in the kernel (a direct
// descriptor, so no round trip through this program between them); nothing
// else: no type check, no parsing, no tally. The tool cannot beat it, so it
// tells how much of the tool's time is reading and how much is its own work.
// With --directory-order the names are taken as the directory gives them,
// as the one-at-a-time floor takes them.
//
// usage: read_uring_floor DIRECTORY [--directory-order]
#include <dirent.h>
#include <fcntl.h>
#include <liburing.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr unsigned kWindow = 64;

struct Slot {
  int bytes = 0;
  unsigned pending = 0;  // completions still to come for the file in this slot
  char buffer[8192];
};

unsigned char Upper(char c) { return static_cast<unsigned char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c); }

bool NameBefore(const std::string& a, const std::string& b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i)
    if (Upper(a[i]) != Upper(b[i])) return Upper(a[i]) < Upper(b[i]);
  return a.size() < b.size();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3 || (argc == 3 && std::strcmp(argv[2], "--directory-order") != 0)) return 2;
  const int directory = open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* dir = directory < 0 ? nullptr : fdopendir(directory);
  if (!dir) return 1;
  std::vector<std::string> names;
  while (const dirent* entry = readdir(dir)) {
    const std::size_t length = std::strlen(entry->d_name);
    if (length >= 4 && strcasecmp(entry->d_name + length - 4, ".mai") == 0) names.emplace_back(entry->d_name);
  }
  if (argc == 2) std::sort(names.begin(), names.end(), NameBefore);

  io_uring ring;
  if (io_uring_queue_init(kWindow * 4, &ring, 0) != 0) return 1;
  std::vector<int> table(kWindow, -1);
  if (io_uring_register_files(&ring, table.data(), kWindow) != 0) return 1;
  std::vector<Slot> slots(kWindow);
  std::size_t started = 0;
  unsigned long bytes = 0;

  const auto start = [&](unsigned slot) {
    if (started == names.size()) return;
    slots[slot].bytes = 0;
    slots[slot].pending = 3;
    io_uring_sqe* entry = io_uring_get_sqe(&ring);
    io_uring_prep_openat_direct(entry, directory, names[started++].c_str(), O_RDONLY | O_NONBLOCK, 0, slot);
    entry->flags |= IOSQE_IO_LINK;
    io_uring_sqe_set_data64(entry, slot);
    entry = io_uring_get_sqe(&ring);
    io_uring_prep_read(entry, static_cast<int>(slot), slots[slot].buffer, sizeof slots[slot].buffer, 0);
    entry->flags |= IOSQE_FIXED_FILE | IOSQE_IO_LINK;
    io_uring_sqe_set_data64(entry, kWindow + slot);
    entry = io_uring_get_sqe(&ring);
    io_uring_prep_close_direct(entry, slot);
    io_uring_sqe_set_data64(entry, slot);
  };

  for (unsigned slot = 0; slot < kWindow; ++slot) start(slot);
  io_uring_submit(&ring);
  // The files are taken in order, as the tool takes them.
  for (std::size_t taken = 0; taken < names.size(); ++taken) {
    const unsigned slot = static_cast<unsigned>(taken % kWindow);
    while (slots[slot].pending > 0) {
      io_uring_cqe* completion;
      if (io_uring_submit_and_wait(&ring, 1) < 0) return 1;
      unsigned head, seen = 0;
      io_uring_for_each_cqe(&ring, head, completion) {
        ++seen;
        const std::uint64_t data = io_uring_cqe_get_data64(completion);
        Slot& done = slots[data % kWindow];
        if (data >= kWindow && completion->res > 0) done.bytes = completion->res;
        --done.pending;
      }
      io_uring_cq_advance(&ring, seen);
    }
    bytes += static_cast<unsigned long>(slots[slot].bytes);
    start(slot);
    if (io_uring_sq_ready(&ring) >= 32) io_uring_submit(&ring);
  }
  io_uring_queue_exit(&ring);
  closedir(dir);
  std::printf("%zu files, %lu bytes\n", names.size(), bytes);
  return 0;
}
