// Folders and files kept to their owner: the settings', state's and history's folders, the
// further accounts' folders and the history database.
#pragma once

#include <filesystem>
#include <system_error>

namespace zarvo {

// Creates `folder` and every missing folder above it with mode 0700 (less the umask), as the
// base-directory rules ask of the user's own folders; folders already there stay as they are.
// False, with `error`, when it cannot be made or something other than a folder is in the way.
bool CreatePrivateFolders(const std::filesystem::path& folder, std::error_code& error);

// Takes the group's and others' access off `path` (a file or a folder, followed when it is a
// link) when it is the user's own and has any; nothing else is changed. False when it had to be
// changed and could not be.
bool KeepToOwner(const std::filesystem::path& path);

}  // namespace zarvo
