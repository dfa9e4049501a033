#include "platform/posix/host_path.h"

#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "common/ascii.h"

namespace host_path {
namespace {

struct SplitPath {
  std::string base;                // taken as it stands: "/", "" or a drive link
  std::vector<std::string> parts;  // each matched case-insensitively if needed
};

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool HasDriveLetter(const std::string& path) {
  const char c = path.size() >= 2 ? path[0] : '\0';
  return ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) && path[1] == ':';
}

std::vector<std::string> Components(const std::string& text, std::size_t from) {
  std::vector<std::string> parts;
  std::string part;
  for (std::size_t i = from; i <= text.size(); ++i) {
    if (i == text.size() || IsSeparator(text[i])) {
      if (!part.empty()) parts.push_back(part);
      part.clear();
    } else {
      part.push_back(text[i]);
    }
  }
  return parts;
}

SplitPath Translate(const std::string& toolPath) {
  SplitPath split;
  if (HasDriveLetter(toolPath)) {
    const char letter = static_cast<char>(toolPath[0] | 0x20);
    split.base = WinePrefix() + "/dosdevices/" + letter + ":";
    // Windows resolves "." and ".." by text alone, never above the drive.
    for (std::string& part : Components(toolPath, 2)) {
      if (part == ".") continue;
      if (part == "..") {
        if (!split.parts.empty()) split.parts.pop_back();
        continue;
      }
      split.parts.push_back(std::move(part));
    }
    return split;
  }
  if (!toolPath.empty() && IsSeparator(toolPath[0])) split.base = "/";
  split.parts = Components(toolPath, 0);
  return split;
}

std::string Append(const std::string& dir, const std::string& part) {
  if (dir.empty()) return part;
  if (dir.back() == '/') return dir + part;
  return dir + "/" + part;
}

// The entry of `dir` equal to `name` but for letter case; the first in byte
// order when several are, so the choice does not depend on the file system.
bool FindEntryNoCase(const std::string& dir, const std::string& name, std::string* match) {
  DIR* stream = opendir(dir.empty() ? "." : dir.c_str());
  if (!stream) return false;
  bool found = false;
  while (const dirent* entry = readdir(stream)) {
    const std::string candidate = entry->d_name;
    if (ascii::EqualNoCase(candidate, name) && (!found || candidate < *match)) {
      *match = candidate;
      found = true;
    }
  }
  closedir(stream);
  return found;
}

std::string ResolveCase(const SplitPath& split) {
  std::string current = split.base;
  bool missing = false;  // once a component is missing, nothing below exists
  for (const std::string& part : split.parts) {
    std::string candidate = Append(current, part);
    struct stat info;
    std::string match;
    if (!missing && lstat(candidate.c_str(), &info) != 0 && errno == ENOENT) {
      if (FindEntryNoCase(current, part, &match)) {
        candidate = Append(current, match);
      } else {
        missing = true;
      }
    }
    current = std::move(candidate);
  }
  return current;
}

}  // namespace

std::string WinePrefix() {
  const char* prefix = std::getenv("WINEPREFIX");
  if (prefix && *prefix) return prefix;
  const char* home = std::getenv("HOME");
  if (home && *home) return std::string(home) + "/.wine";
  // As Wine does without HOME: the home folder the password database names.
  const passwd* user = getpwuid(getuid());
  return std::string(user && user->pw_dir ? user->pw_dir : "") + "/.wine";
}

std::string Resolve(const std::string& toolPath) { return ResolveCase(Translate(toolPath)); }

}  // namespace host_path
