// The data folder a start from the menu works in, and the account an earlier menu start
// remembered in the home folder, carried over into it.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace zarvo {

// The option that has a start work in the data folder; the menu entry passes it.
inline constexpr const char* kDataFolderOption = "--data-folder";

// $XDG_DATA_HOME/zarvo (by default ~/.local/share/zarvo).
std::filesystem::path DefaultDataFolder();

// Makes `folder` with mode 0700 where it is missing (its parents as the system makes folders),
// and takes the group's and others' bits off one that the event history made before. Returns
// the reason it cannot serve as the working folder (not a folder, not the user's own, cannot be
// made), or an empty text.
std::string PrepareDataFolder(const std::filesystem::path& folder);

// Copies the account files an earlier start in `from` remembered (user.ini and the further
// accounts' accounts.ini) into `to`, when `to` has never been a working folder (none of
// user.ini, accounts.ini and list.zv is there), so an account forgotten there later does not
// come back. A file is copied only when Zarvo can tell it is its own: a regular file (not a link)
// of the user that reads as Zarvo's (user.ini with a user name; accounts.ini whose every section
// has one). Nothing in `from` changes, so a start-at-logon entry made there still finds its
// account. Returns the names of the files copied.
std::vector<std::string> CarryOverAccount(const std::filesystem::path& from,
                                          const std::filesystem::path& to);

}  // namespace zarvo
