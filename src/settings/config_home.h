// The user's configuration, data and state folders of the freedesktop base-directory rules.
#pragma once

#include <filesystem>

namespace zarvo {

// The user's home folder: $HOME, else the password database's, else "/".
std::filesystem::path UserHomeFolder();

// $XDG_CONFIG_HOME when it is set to an absolute path, otherwise ~/.config (the home folder from
// $HOME, or from the password database when HOME is unset).
std::filesystem::path UserConfigHome();

// $XDG_DATA_HOME when it is set to an absolute path, otherwise ~/.local/share.
std::filesystem::path UserDataHome();
// $XDG_STATE_HOME when it is set to an absolute path, otherwise ~/.local/state.
std::filesystem::path UserStateHome();

}  // namespace zarvo
