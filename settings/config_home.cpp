#include "settings/config_home.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace zarvo {

namespace {

std::filesystem::path HomeFolder() {
    // An empty HOME is treated like an unset one.
    if (const char* home = std::getenv("HOME"); home && *home) {
        return home;
    }
    passwd entry{};
    passwd* found = nullptr;
    // The strings that entry points to live in this buffer, so pw_dir has to be copied into the
    // returned path before the function ends.
    std::vector<char> buffer(16384);
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir) {
        return found->pw_dir;
    }
    return "/";
}

}  // namespace

std::filesystem::path UserConfigHome() {
    // The base-directory rules say a relative value is invalid and is to be ignored.
    if (const char* configHome = std::getenv("XDG_CONFIG_HOME");
        configHome && std::filesystem::path(configHome).is_absolute()) {
        return configHome;
    }
    return HomeFolder() / ".config";
}

std::filesystem::path UserDataHome() {
    if (const char* dataHome = std::getenv("XDG_DATA_HOME");
        dataHome && std::filesystem::path(dataHome).is_absolute()) {
        return dataHome;
    }
    return HomeFolder() / ".local" / "share";
}

}  // namespace zarvo
