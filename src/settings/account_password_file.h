// The passwords of the further accounts in accounts.ini beside user.ini, when the settings keep
// passwords in files: one section per account, named by its folder (AccountFolderName), with
// UserName, ApiBase and Password (scrambled as user.ini's). Mode 0600, replaced in one step.
#pragma once

#include "settings/scrambler.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace zarvo {

inline constexpr const char* kAccountPasswordFile = "accounts.ini";

// The password of the account `userName` at `apiBase` (the address it speaks to), unscrambled
// with `key`; nothing when the file holds none for it or cannot be read.
std::optional<std::string> LoadAccountPassword(const std::filesystem::path& file,
                                               const std::string& userName,
                                               const std::string& apiBase,
                                               std::uint16_t key = kDefaultScrambleKey);

// Writes the account's password, keeping the other accounts' entries. False, leaving the file as
// it was, when it cannot be written, and for a user name or address holding a line break.
bool SaveAccountPassword(const std::filesystem::path& file, const std::string& userName,
                         const std::string& apiBase, const std::string& password,
                         std::uint16_t key = kDefaultScrambleKey);

// Takes the account's entry out; the file goes once it holds no entry. True when the file no
// longer holds the password (also when it never did).
bool RemoveAccountPassword(const std::filesystem::path& file, const std::string& userName,
                           const std::string& apiBase);

}  // namespace zarvo
