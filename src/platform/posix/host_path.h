// Where a path of the tool (backslashes, drive letters) lies on this system.
#pragma once

#include <string>

namespace host_path {

// Wine's prefix: $WINEPREFIX when set and not empty, otherwise $HOME/.wine.
std::string WinePrefix();

// The path on this system for a tool path: a drive letter goes through the
// prefix's dosdevices links, "." and ".." are resolved textually within the
// drive, and a component that does not exist as spelled is matched without
// regard to letter case against its directory's entries.
std::string Resolve(const std::string& toolPath);

// For the many files of one directory: splits off the last component (taken
// as spelled) and resolves the directory, remembering it for the next call.
// Returns the directory, valid until the next call, or null when the path
// has no directory part. A caller that finds nothing there falls back to
// Resolve.
const std::string* SplitInKnownDirectory(const std::string& toolPath, std::string* lastPart);

}  // namespace host_path
