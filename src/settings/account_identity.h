// Who an account is: its user name at a service's address. Its folder, its password's place,
// its mutes, its history key and its label in the tree are all made from it.
#pragma once

#include <filesystem>
#include <string>

namespace zarvo {

struct AppSettings;
struct FurtherAccount;

struct AccountIdentity {
    std::string userName;
    std::string address;  // the service's address without its trailing slashes

    // `userName` at `apiBase` (trailing slashes are dropped).
    static AccountIdentity At(std::string userName, std::string apiBase);
    // A further account of `settings`, at the address it speaks to.
    static AccountIdentity Of(const AppSettings& settings, const FurtherAccount& account);

    bool operator==(const AccountIdentity&) const = default;
};

// The folder of a further account's files and the section of its mutes (settings/account_folder.h).
std::filesystem::path FolderOf(const AccountIdentity& identity);
std::string MuteSectionOf(const AccountIdentity& identity);

}  // namespace zarvo
