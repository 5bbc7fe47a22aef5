#include "settings/credential_store.h"

#include "settings/ini_file.h"
#include "settings/private_file.h"
#include "settings/scrambler.h"
#include "text/trimmed.h"

#include <cctype>
#include <cstdlib>
#include <optional>

namespace zarvo {

namespace {

std::string ValueOf(const CSimpleIniA& ini, const char* key) {
    const char* value = ini.GetValue(kUserInfoSection, key, "");
    return value ? value : "";
}

}  // namespace

int ParseProfileInt(const std::string& value) {
    const std::string text(Trimmed(value));
    std::size_t at = 0;
    bool negative = false;
    if (at < text.size() && (text[at] == '-' || text[at] == '+')) {
        negative = text[at] == '-';
        ++at;
    }
    long long number = 0;
    for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at) {
        number = number * 10 + (text[at] - '0');
        if (number > 0x7FFFFFFF) {
            number = 0x7FFFFFFF;
        }
    }
    return static_cast<int>(negative ? -number : number);
}

StoredAccount LoadAccount(const std::filesystem::path& file, std::uint16_t key) {
    IniFile ini;
    StoredAccount account;
    if (LoadIniFile(file, ini) != IniLoad::Loaded) {
        return account;
    }
    account.userName = ValueOf(ini, kUserNameKey);
    account.password = DecryptString(std::string(Trimmed(ValueOf(ini, kUserPassKey))), key);
    account.flag = ParseProfileInt(ValueOf(ini, kFlagKey));
    return account;
}

std::string LoadStoredUserName(const std::filesystem::path& file) {
    return LoadAccount(file).userName;
}

namespace {

// Writes UserName, UserPass (when there is one to write, or takes it out) and Flag=1.
bool WriteAccount(const std::filesystem::path& file, const std::string& userName,
                  const std::optional<std::string>& scrambledPassword) {
    // A line break would end the value and let the rest pose as further keys or sections.
    if (userName.find_first_of("\r\n") != std::string::npos) {
        return false;
    }
    IniFile ini;
    LoadIniFile(file, ini);  // keep whatever else the file holds; a missing file is fine
    ini.SetValue(kUserInfoSection, kUserNameKey, userName.c_str());
    if (scrambledPassword) {
        ini.SetValue(kUserInfoSection, kUserPassKey, scrambledPassword->c_str());
    } else {
        ini.Delete(kUserInfoSection, kUserPassKey);
    }
    ini.SetValue(kUserInfoSection, kFlagKey, "1");
    std::string content;
    if (ini.Save(content) < 0) {
        return false;
    }
    return WritePrivateFileAtomically(file, content);
}

}  // namespace

bool SaveAccount(const std::filesystem::path& file, const std::string& userName,
                 const std::string& password, std::uint16_t key) {
    return WriteAccount(file, userName, EncryptString(password, key));
}

bool SaveAccountName(const std::filesystem::path& file, const std::string& userName) {
    return WriteAccount(file, userName, std::nullopt);
}

namespace {

constexpr const char* kServiceKey = "Service";

bool WriteIni(const std::filesystem::path& file, IniFile& ini) {
    std::string content;
    if (ini.Save(content) < 0) {
        return false;
    }
    return WritePrivateFileAtomically(file, content);
}

}  // namespace

std::optional<ForgottenEntry> LoadForgottenEntry(const std::filesystem::path& file) {
    IniFile ini;
    if (LoadIniFile(file, ini) != IniLoad::Loaded) {
        return std::nullopt;
    }
    const char* service = ini.GetValue(kForgetSection, kServiceKey, nullptr);
    const char* userName = ini.GetValue(kForgetSection, kUserNameKey, nullptr);
    if (!service || !userName || !*userName) {
        return std::nullopt;
    }
    return ForgottenEntry{.service = service, .userName = userName};
}

bool SaveForgottenEntry(const std::filesystem::path& file, const ForgottenEntry& entry) {
    if (entry.userName.find_first_of("\r\n") != std::string::npos ||
        entry.service.find_first_of("\r\n") != std::string::npos) {
        return false;
    }
    IniFile ini;
    LoadIniFile(file, ini);
    ini.SetValue(kForgetSection, kServiceKey, entry.service.c_str());
    ini.SetValue(kForgetSection, kUserNameKey, entry.userName.c_str());
    return WriteIni(file, ini);
}

bool ClearForgottenEntry(const std::filesystem::path& file) {
    IniFile ini;
    if (LoadIniFile(file, ini) != IniLoad::Loaded) {
        return true;
    }
    ini.Delete(kForgetSection, nullptr);
    CSimpleIniA::TNamesDepend sections;
    ini.GetAllSections(sections);
    if (sections.empty()) {
        std::error_code error;
        std::filesystem::remove(file, error);
        return !error;
    }
    return WriteIni(file, ini);
}

}  // namespace zarvo
