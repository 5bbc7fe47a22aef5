#include "settings/data_folder.h"

#include "settings/account_password_file.h"
#include "settings/config_home.h"
#include "settings/credential_store.h"
#include "settings/ini_file.h"
#include "settings/private_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <system_error>

namespace zarvo {

namespace {

// The file's bytes when it is a regular file of this user, not reached through a link.
std::optional<std::string> OwnFileBytes(const std::filesystem::path& file) {
    struct stat info {};
    if (::lstat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) {
        return std::nullopt;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool ReadsAsUserInfo(const std::filesystem::path& file) {
    return !LoadStoredUserName(file).empty();
}

bool ReadsAsAccountPasswords(const std::filesystem::path& file) {
    IniFile ini;
    if (LoadIniFile(file, ini) != IniLoad::Loaded) {
        return false;
    }
    IniFile::TNamesDepend sections;
    ini.GetAllSections(sections);
    if (sections.empty()) {
        return false;
    }
    for (const auto& section : sections) {
        const char* user = ini.GetValue(section.pItem, "UserName", "");
        if (user == nullptr || *user == '\0') {
            return false;
        }
    }
    return true;
}

}  // namespace

std::filesystem::path DefaultDataFolder() {
    return UserDataHome() / "zarvo";
}

std::string PrepareDataFolder(const std::filesystem::path& folder) {
    std::error_code error;
    if (!std::filesystem::exists(folder, error)) {
        if (!folder.parent_path().empty()) {
            std::filesystem::create_directories(folder.parent_path(), error);
            error.clear();
        }
        if (::mkdir(folder.c_str(), S_IRWXU) != 0 && errno != EEXIST) {
            return std::strerror(errno);
        }
    }
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) {
        return std::strerror(errno);
    }
    if (!S_ISDIR(info.st_mode)) {
        return "not a folder";
    }
    if (info.st_uid != ::geteuid()) {
        return "the folder belongs to another user";
    }
    // Zarvo's own folder (the event history made it where it was missing): only the user
    // enters it, as it holds the remembered account.
    if ((info.st_mode & 077) != 0 && ::chmod(folder.c_str(), S_IRWXU) != 0) {
        return std::strerror(errno);
    }
    return {};
}

std::vector<std::string> CarryOverAccount(const std::filesystem::path& from,
                                          const std::filesystem::path& to) {
    std::vector<std::string> copied;
    std::error_code error;
    const auto absent = [&error](const std::filesystem::path& file) {
        return std::filesystem::symlink_status(file, error).type() ==
               std::filesystem::file_type::not_found;
    };
    if (std::filesystem::equivalent(from, to, error) || !absent(to / kCredentialFile) ||
        !absent(to / kAccountPasswordFile) || !absent(to / "list.zv")) {
        return copied;  // the folder has been worked in already (or is the same folder)
    }
    const auto copy = [&](const char* name, bool (*isOwn)(const std::filesystem::path&)) {
        const std::optional<std::string> bytes = OwnFileBytes(from / name);
        if (bytes && isOwn(from / name) && WritePrivateFileAtomically(to / name, *bytes)) {
            copied.emplace_back(name);
        }
    };
    copy(kCredentialFile, ReadsAsUserInfo);
    copy(kAccountPasswordFile, ReadsAsAccountPasswords);
    return copied;
}

}  // namespace zarvo
