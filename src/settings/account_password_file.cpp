/*
 * Keeps passwords in an ini file, one section per account, under a name hashed from the user name
 * and address. Each operation loads the whole file and works on that one section; a change goes
 * back through Write, or the file is removed once no section is left. Loading compares the stored
 * name and address with those asked for before it unscrambles anything.
 */
#include "settings/account_password_file.h"

#include "settings/account_folder.h"
#include "settings/app_settings.h"
#include "settings/ini_file.h"
#include "settings/private_file.h"
#include "text/trimmed.h"

#include <system_error>

namespace zarvo {

namespace {

constexpr const char* kUserNameKey = "UserName";
constexpr const char* kApiBaseKey = "ApiBase";
constexpr const char* kPasswordKey = "Password";

// Section names are compared exactly: they carry a hash in hexadecimal.
using PasswordFile = CaseSensitiveIniFile;

std::string SectionOf(const std::string& userName, const std::string& apiBase) {
    return AccountFolderName(userName, apiBase);
}

// Whether the section holds the entry of exactly this account, not one whose name merely hashes
// alike.
bool HoldsAccount(const PasswordFile& ini, const std::string& section, const std::string& userName,
                  const std::string& apiBase) {
    const char* storedName = ini.GetValue(section.c_str(), kUserNameKey, nullptr);
    const char* storedBase = ini.GetValue(section.c_str(), kApiBaseKey, nullptr);
    return storedName && storedBase && userName == storedName && TrimApiBase(apiBase) == storedBase;
}

bool Write(const std::filesystem::path& file, const PasswordFile& ini) {
    std::string content;
    // The whole text is built in memory first, so a failed Save, told by a negative result, leaves
    // the file untouched.
    if (ini.Save(content) < 0) {
        return false;
    }
    return WritePrivateFileAtomically(file, content);
}

}  // namespace

std::optional<std::string> LoadAccountPassword(const std::filesystem::path& file,
                                               const std::string& userName,
                                               const std::string& apiBase, std::uint16_t key) {
    PasswordFile ini;
    if (LoadIniFile(file, ini) != IniLoad::Loaded) {
        return std::nullopt;
    }
    const std::string section = SectionOf(userName, apiBase);
    const char* scrambled = ini.GetValue(section.c_str(), kPasswordKey, nullptr);
    if (!scrambled || !HoldsAccount(ini, section, userName, apiBase)) {
        return std::nullopt;
    }
    return DecryptString(Trimmed(scrambled), key);
}

bool SaveAccountPassword(const std::filesystem::path& file, const std::string& userName,
                         const std::string& apiBase, const std::string& password,
                         std::uint16_t key) {
    // A line break would end the value and let the rest pose as further keys or sections.
    if ((userName + apiBase).find_first_of("\r\n") != std::string::npos) {
        return false;
    }
    PasswordFile ini;
    if (LoadIniFile(file, ini) == IniLoad::Unreadable) {
        return false;  // writing now would lose the other accounts' passwords
    }
    const std::string section = SectionOf(userName, apiBase);
    // The section goes whole, so that nothing of an earlier entry, this account's or one whose
    // name hashed alike, stays beside the three keys written next.
    ini.Delete(section.c_str(), nullptr);
    ini.SetValue(section.c_str(), kUserNameKey, userName.c_str());
    ini.SetValue(section.c_str(), kApiBaseKey, TrimApiBase(apiBase).c_str());
    ini.SetValue(section.c_str(), kPasswordKey, EncryptString(password, key).c_str());
    return Write(file, ini);
}

bool RemoveAccountPassword(const std::filesystem::path& file, const std::string& userName,
                           const std::string& apiBase) {
    PasswordFile ini;
    switch (LoadIniFile(file, ini)) {
        case IniLoad::Missing:
            return true;
        case IniLoad::Unreadable:
            return false;
        case IniLoad::Loaded:
            break;
    }
    const std::string section = SectionOf(userName, apiBase);
    if (!ini.GetSection(section.c_str())) {
        // Nothing to take out, so the file is not rewritten.
        return true;
    }
    ini.Delete(section.c_str(), nullptr);
    PasswordFile::TNamesDepend sections;
    ini.GetAllSections(sections);
    if (sections.empty()) {
        std::error_code error;
        // remove() returns false without an error when the file is already gone, which counts as
        // success too.
        return std::filesystem::remove(file, error) || !error;
    }
    return Write(file, ini);
}

}  // namespace zarvo
