// Registration of the program to be started at logon, as a freedesktop autostart entry in the
// user's own autostart folder.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace zarvo {

inline constexpr const char* kAutostartEntryName = "ZVShortCut";

// The program's option that starts it hidden in the tray; the entry starts it with it.
inline constexpr const char* kMinimizedOption = "--minimized";

// The user's autostart folder: $XDG_CONFIG_HOME/autostart (default ~/.config/autostart). A
// desktop session never runs as root, so the machine-wide folder is out of reach.
std::filesystem::path UserAutostartDirectory();

// UserAutostartDirectory()/ZVShortCut.desktop.
std::filesystem::path AutostartEntryFile();

// `text` escaped as a desktop entry string value: backslash, line breaks and tabs take their
// escapes, and a leading blank becomes "\s" so that it is not taken for spacing.
std::string DesktopStringValue(std::string_view text);

// Quotes `program` as one argument of a desktop entry's Exec key, then escapes it as a string
// value, so that a path with blanks, quotes, backslashes, dollars or percent signs starts
// exactly that program.
std::string DesktopExecValue(const std::filesystem::path& program);

// The text of the autostart entry that starts `program` with kMinimizedOption in
// `workingDirectory`.
std::string AutostartEntry(const std::filesystem::path& program,
                           const std::filesystem::path& workingDirectory);

// Writes the entry into the user's autostart folder, creating the folder when it is missing
// and replacing an earlier entry. Returns false when it could not be written.
bool RegisterAutostart(const std::filesystem::path& program,
                       const std::filesystem::path& workingDirectory);

// Whether the entry exists.
bool IsAutostartRegistered();

// Deletes the entry. Returns true when no entry is left.
bool UnregisterAutostart();

}  // namespace zarvo
