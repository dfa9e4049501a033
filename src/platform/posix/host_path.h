// Where a path of the tool (backslashes, drive letters) lies on this system.
#pragma once

#include <string>

namespace host_path {

// Wine's prefix: $WINEPREFIX when set and not empty, otherwise $HOME/.wine,
// and without HOME the .wine folder in the password database's home folder.
std::string WinePrefix();

// The path on this system for a tool path: a drive letter goes through the
// prefix's dosdevices links, "." and ".." are resolved textually within the
// drive, and a component that does not exist as spelled is matched without
// regard to letter case against its directory's entries.
std::string Resolve(const std::string& toolPath);

}  // namespace host_path
