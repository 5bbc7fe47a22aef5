// Registration of the program to be started at logon, as a freedesktop autostart entry.
#pragma once

#include <filesystem>
#include <string>

namespace zarvo {

inline constexpr const char* kAutostartEntryName = "ZVShortCut";

// The system-wide autostart folder: the first folder of XDG_CONFIG_DIRS (default /etc/xdg)
// followed by "autostart".
std::filesystem::path SystemAutostartDirectory();

// Quotes `program` as one argument of a desktop entry's Exec key, then escapes it as a string
// value, so that a path with blanks, quotes, backslashes, dollars or percent signs starts
// exactly that program.
std::string DesktopExecValue(const std::filesystem::path& program);

// The text of the autostart entry that starts `program`.
std::string AutostartEntry(const std::filesystem::path& program);

// Writes "ZVShortCut.desktop" into the system-wide autostart folder, creating the folder when it
// is missing and replacing an earlier entry. Returns false when it could not be written.
bool RegisterAutostart(const std::filesystem::path& program);

}  // namespace zarvo
