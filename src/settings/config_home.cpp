#include "settings/config_home.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace zarvo {

namespace {

std::filesystem::path HomeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home) {
        return home;
    }
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir) {
        return found->pw_dir;
    }
    return "/";
}

// The base-directory rules say a relative value is invalid and is to be ignored.
std::filesystem::path BaseFolder(const char* variable, const std::filesystem::path& fallback) {
    if (const char* folder = std::getenv(variable);
        folder && std::filesystem::path(folder).is_absolute()) {
        return folder;
    }
    return HomeFolder() / fallback;
}

}  // namespace

std::filesystem::path UserHomeFolder() {
    return HomeFolder();
}

std::filesystem::path UserConfigHome() {
    return BaseFolder("XDG_CONFIG_HOME", ".config");
}

std::filesystem::path UserStateHome() {
    return BaseFolder("XDG_STATE_HOME", std::filesystem::path(".local") / "state");
}

std::filesystem::path UserDataHome() {
    if (const char* dataHome = std::getenv("XDG_DATA_HOME");
        dataHome && std::filesystem::path(dataHome).is_absolute()) {
        return dataHome;
    }
    return HomeFolder() / ".local" / "share";
}

}  // namespace zarvo
