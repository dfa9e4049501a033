// The registry of a Wine prefix, read from its text hive. The hive is only
// read, and only when it is a regular file: opening never blocks, so a FIFO
// or a device put in its place cannot stall or feed the tool.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/platform.h"
#include "platform/posix/host_path.h"
#include "platform/posix/listed_open_posix.h"
#include "platform/posix/wine_hive.h"

namespace platform {

struct RegistryKey {
  wine_hive::KeyValues values;
};

namespace {

// Which file a loaded branch came from. A hive that Wine saves is written
// anew and renamed into place, so a changed hive is a changed file.
struct HiveIdentity {
  std::string path;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified = {};
  timespec changed = {};

  bool operator==(const HiveIdentity& other) const {
    return path == other.path && device == other.device && inode == other.inode && size == other.size &&
           modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec &&
           changed.tv_sec == other.changed.tv_sec && changed.tv_nsec == other.changed.tv_nsec;
  }
};

HiveIdentity IdentityOf(const std::string& path, const struct stat& info) {
  return {path, info.st_dev, info.st_ino, info.st_size, info.st_mtim, info.st_ctim};
}

// The one cache of this layer's registry: the branch last read, so that the
// tool's lookups of a key and its subkeys cost one pass over the hive.
struct HiveCache {
  bool valid = false;
  HiveIdentity identity;
  wine_hive::Branch branch;
};

HiveCache hiveCache;
std::string registryProblem;

// Opens the hive for reading when it is a regular file, never blocking.
int OpenHive(const std::string& path, struct stat* info) {
  if (stat(path.c_str(), info) != 0) return -1;
  if (!S_ISREG(info->st_mode)) {
    errno = S_ISDIR(info->st_mode) ? EISDIR : EINVAL;
    return -1;
  }
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat opened;
  if (fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_ino != info->st_ino ||
      opened.st_dev != info->st_dev) {
    close(fd);
    return -1;
  }
  *info = opened;
  return fd;
}

// Reads the hive's bytes, never more than the size it had when opened: a
// hive that keeps growing stops there. A failed read ends it as its end
// would: what follows is not there, as with a hive cut short.
wine_hive::LineReader::ReadBytes ReadHive(int fd, off_t size) {
  return [fd, left = static_cast<std::uint64_t>(size)](char* buffer, std::size_t room) mutable {
    std::size_t got = 0;
    ReadBounded(fd, buffer, room, &left, &got);
    return got;
  };
}

// The branch of `path` as the hive holds it now, read again only when the
// cached one does not cover the key or the hive changed.
const wine_hive::Branch* BranchFor(const std::string& path) {
  const std::string hivePath = host_path::WinePrefix() + "/system.reg";
  struct stat info;
  const int fd = OpenHive(hivePath, &info);
  if (fd < 0) {
    registryProblem = errno == ENOENT ? "there is no registry hive " + hivePath
                                      : "cannot read the registry hive " + hivePath + ": " + ErrorText(errno);
    return nullptr;
  }
  // Closed on every way out, a running out of memory while loading included.
  struct Closer {
    int fd;
    ~Closer() { close(fd); }
  } closer{fd};
  const HiveIdentity identity = IdentityOf(hivePath, info);
  if (hiveCache.valid && hiveCache.identity == identity && wine_hive::BranchCovers(hiveCache.branch, path))
    return &hiveCache.branch;
  hiveCache.valid = false;
  wine_hive::LineReader reader(ReadHive(fd, info.st_size));
  wine_hive::LoadBranch(reader, path, &hiveCache.branch);
  hiveCache.identity = identity;
  hiveCache.valid = true;
  return &hiveCache.branch;
}

}  // namespace

RegistryKey* OpenMachineKey(const char* path) {
  registryProblem.clear();
  const wine_hive::Branch* branch = BranchFor(path);
  if (!branch) return nullptr;
  auto* key = new RegistryKey;
  if (!wine_hive::FindKey(*branch, path, &key->values)) {
    delete key;
    return nullptr;
  }
  return key;
}

bool QueryValue(RegistryKey* key, const char* name, void* data, std::uint32_t* size) {
  const std::string* text = wine_hive::FindValue(key->values, name);
  std::string bytes;
  if (!text || !wine_hive::DecodeValueData(*text, &bytes)) return false;
  const bool fits = bytes.size() <= *size;
  *size = static_cast<std::uint32_t>(bytes.size());
  if (!fits) return false;
  if (!bytes.empty()) std::memcpy(data, bytes.data(), bytes.size());
  return true;
}

void CloseKey(RegistryKey* key) { delete key; }

std::string RegistryProblem() { return registryProblem; }

}  // namespace platform
