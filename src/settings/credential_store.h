// The remembered account in user.ini in the working directory.
#pragma once

#include "settings/scrambler.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace zarvo {

inline constexpr const char* kCredentialFile = "user.ini";
inline constexpr const char* kUserInfoSection = "UserInfo";
inline constexpr const char* kUserNameKey = "UserName";
inline constexpr const char* kUserPassKey = "UserPass";
inline constexpr const char* kFlagKey = "Flag";

struct StoredAccount {
    std::string userName;
    std::string password;  // in clear, after unscrambling
    int flag = 0;
};

// Reads the account, unscrambling the password with `key`. A missing file, section or key gives
// an empty name, an empty password and a flag of 0. Values are read whole.
StoredAccount LoadAccount(const std::filesystem::path& file,
                          std::uint16_t key = kDefaultScrambleKey);

// Reads just the stored user name, empty when there is none.
std::string LoadStoredUserName(const std::filesystem::path& file);

// Writes UserName, UserPass scrambled with `key`, and Flag=1, keeping anything else the file holds.
// The file is private to its owner (mode 0600) and replaced atomically, so a failed write leaves
// the previous file as it was. Returns false when it could not be written, and for a user name
// holding a line break, which the file cannot carry.
bool SaveAccount(const std::filesystem::path& file, const std::string& userName,
                 const std::string& password, std::uint16_t key = kDefaultScrambleKey);

// Writes UserName and Flag=1 and takes UserPass out, for a password kept elsewhere, keeping
// anything else the file holds; written like SaveAccount, with the same results.
bool SaveAccountName(const std::filesystem::path& file, const std::string& userName);

// A keyring entry of a remembered account whose deletion did not finish before the program
// ended, kept in the file's [Forget] section (beside anything else it holds) until a later
// start has deleted it.
inline constexpr const char* kForgetSection = "Forget";
struct ForgottenEntry {
    std::string service;
    std::string userName;
    bool operator==(const ForgottenEntry&) const = default;
};
std::optional<ForgottenEntry> LoadForgottenEntry(const std::filesystem::path& file);
// Written like SaveAccount, with the same results.
bool SaveForgottenEntry(const std::filesystem::path& file, const ForgottenEntry& entry);
// Takes the section out; the file goes when nothing else is left in it.
bool ClearForgottenEntry(const std::filesystem::path& file);

// Parses an INI integer the way the account file has always been read: leading decimal digits
// (with an optional sign); 0 when there are none.
int ParseProfileInt(const std::string& value);

}  // namespace zarvo
