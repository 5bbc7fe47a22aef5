// The passwords of the accounts, each kept at its PasswordPlace: the keyring entry for the
// account's address and user name, or a file in the working directory: user.ini for the typed
// account (settings/credential_store.h), the scrambled accounts.ini for a further account
// (settings/account_password_file.h). Every operation returns at once (a file is read or written
// before it returns); its outcome comes back later on the thread of `context`, and not at all
// once `context` is gone.
#pragma once

#include "settings/account_identity.h"
#include "settings/app_settings.h"

#include <QObject>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zarvo {

// Where one account's password is kept.
struct PasswordPlace {
    // The file that keeps it where the store is File.
    enum class File {
        Remembered,  // user.ini, beside the remembered user name
        Accounts,    // accounts.ini, in the account's section
    };
    PasswordStore store = PasswordStore::File;
    AccountIdentity account;
    File file = File::Accounts;
    std::uint16_t scrambleKey = kDefaultScrambleKey;

    bool operator==(const PasswordPlace& other) const {
        return store == other.store && account == other.account &&
               (store == PasswordStore::Keyring || file == other.file);
    }
};

// The place of the typed account `userName` under `settings`.
PasswordPlace TypedPasswordPlace(const AppSettings& settings, std::string userName);
// The place of the further account `account` under `settings`.
PasswordPlace FurtherPasswordPlace(const AppSettings& settings, const FurtherAccount& account);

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

// The password kept at `place`, with what the place answered.
void LookUpPassword(const PasswordPlace& place, QObject* context,
                    std::function<void(PasswordLookup)> done);
// Stores `password` at `place`; false when it could not (the keyring is unavailable).
void StorePassword(const PasswordPlace& place, const std::string& password, QObject* context,
                   std::function<void(bool stored)> done);
// Deletes the password kept at `place` (user.ini keeps its user name); `done` says whether the
// place answered (deleting what is not there is an answer).
void DeletePassword(const PasswordPlace& place, QObject* context,
                    std::function<void(bool answered)> done);

// How a move of a password from one place to another ended.
enum class PasswordMove {
    Moved,       // the new place holds it, and the old one let go of it
    NotThere,    // the old place holds none
    Unreadable,  // the old place did not answer
    NotStored,   // the new place could not store it; the old one keeps it
};
// Moves the password kept at `from` (or `password`, when given, as `from` holds it) to `to`:
// `from` lets go of it only once `to` holds it, and user.ini only while it still holds it.
void MovePassword(const PasswordPlace& from, const PasswordPlace& to, QObject* context,
                  std::function<void(PasswordMove)> done,
                  std::optional<std::string> password = std::nullopt);

// The password an account starts with, kept at `place`. With the keyring, a password the file
// still holds (written there before the keyring was chosen) is taken when the keyring has none
// or does not answer, and moved to the keyring: the file lets go of it once the keyring holds it.
void LookUpPasswordToStart(const PasswordPlace& place, QObject* context,
                           std::function<void(PasswordLookup)> done);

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
