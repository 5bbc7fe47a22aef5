// Where a further account keeps its files.
#pragma once

#include <filesystem>
#include <string>

namespace zarvo {

// The folder under the working directory that holds every further account's folder.
inline constexpr const char* kAccountsFolder = "accounts";

// The name of a further account's folder (and of its section in accounts.ini): a readable part
// of the user name (ASCII letters, digits, '-' and '_', at most 32 of them, "account" when none
// is left), '-', and 16 hexadecimal digits of a hash of the exact bytes of the user name and the
// address (trailing slashes aside). It holds no path character, never is "." or "..", never
// starts with a dot, is at most 49 bytes, the same on every run, and tells apart names that
// differ in any byte, case included.
std::string AccountFolderName(const std::string& userName, const std::string& apiBase);

// The folder of a further account's files relative to the working directory:
// "accounts/<AccountFolderName>". Pass the address the account speaks to (EffectiveApiBase).
std::filesystem::path AccountFolder(const std::string& userName, const std::string& apiBase);

// The section of a further account's mutes in muted.ini: its folder as AccountFolder names it,
// "accounts/<AccountFolderName>", so that two accounts of one user name on two services keep
// their mutes apart. The main account's section is its user name, as it always was.
std::string FurtherAccountMuteSection(const std::string& userName, const std::string& apiBase);

}  // namespace zarvo
