/*
 * Makes an account's identity from its settings and hands its two parts to the functions that name
 * its folder and mute section.
 */
#include "settings/account_identity.h"

#include "settings/account_folder.h"
#include "settings/app_settings.h"

#include <utility>

namespace zarvo {

AccountIdentity AccountIdentity::At(std::string userName, std::string apiBase) {
    return {.userName = std::move(userName), .address = TrimApiBase(std::move(apiBase))};
}

AccountIdentity AccountIdentity::Of(const AppSettings& settings, const FurtherAccount& account) {
    // An account with no address of its own gets the main one's here.
    return At(account.userName, EffectiveApiBase(settings, account));
}

std::filesystem::path FolderOf(const AccountIdentity& identity) {
    return AccountFolder(identity.userName, identity.address);
}

std::string MuteSectionOf(const AccountIdentity& identity) {
    return FurtherAccountMuteSection(identity.userName, identity.address);
}

}  // namespace zarvo
