// The passwords of the further accounts, kept where the settings' PasswordStore says: the
// keyring entry for the account's address and user name (as the main account's), or the
// scrambled accounts.ini in the working directory (settings/account_password_file.h). Every
// operation returns at once; its outcome comes back later on the thread of `context`, and not at
// all once `context` is gone.
#pragma once

#include "settings/app_settings.h"

#include <QObject>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zarvo {

// What looking up a password found.
struct PasswordLookup {
    enum class Outcome {
        Found,
        NotFound,     // nothing is stored for the account
        Unavailable,  // the keyring did not answer, or is locked and stays locked
    };
    Outcome outcome = Outcome::Unavailable;
    std::string password;  // when Found

    // The password when one was found and it is not empty: the only one worth sending.
    std::optional<std::string> usable() const {
        return outcome == Outcome::Found && !password.empty() ? std::optional(password)
                                                              : std::nullopt;
    }
};

// Why no usable password came, in a few words for standard error.
const char* WhyNoPassword(const PasswordLookup& lookup);

// The password of `account` under `settings`, with what the place answered.
void LookUpAccountPassword(const AppSettings& settings, const FurtherAccount& account,
                           QObject* context, std::function<void(PasswordLookup)> done);
// The same, with nothing when none is stored or the keyring does not answer.
void FetchAccountPassword(const AppSettings& settings, const FurtherAccount& account,
                          QObject* context, std::function<void(std::optional<std::string>)> done);
void StoreAccountPassword(const AppSettings& settings, const FurtherAccount& account,
                          const std::string& password, QObject* context,
                          std::function<void(bool stored)> done);
void DeleteAccountPassword(const AppSettings& settings, const FurtherAccount& account,
                           QObject* context, std::function<void()> done);

// A password typed in the settings dialog for an account added or edited there.
struct EnteredPassword {
    FurtherAccount account;
    std::string password;
};

// What the settings dialog hands back beside the settings it accepted.
struct AccountChanges {
    // The passwords typed, one per account of the accepted settings that was added or edited.
    std::vector<EnteredPassword> passwords;
};

// Brings the passwords and folders from the settings `from` to `to`: stores each password typed;
// moves the password of an account kept but now stored elsewhere (another PasswordStore, or
// another address through the main account's); and deletes the password and the folder of every
// account of `from` that `to` no longer has under its user name and address. The event history
// is left as it is. `done` comes once every step has answered, with false when a password could
// not be stored (the keyring is unavailable).
void ApplyAccountChanges(const AppSettings& from, const AppSettings& to,
                         const AccountChanges& changes, QObject* context,
                         std::function<void(bool allStored)> done);

}  // namespace zarvo
