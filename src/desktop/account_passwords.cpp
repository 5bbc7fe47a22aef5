/*
 * Looks up, stores, deletes and moves account passwords, choosing the keyring or a file by the
 * place's store. File work is done before a call returns and only its outcome is queued, so both
 * stores answer later. MovePassword chains these operations so that the old copy goes only after
 * the new one is stored; LookUpPasswordToStart uses it to carry a password from the file into the
 * keyring. ApplyAccountChanges compares two sets of settings, starts the steps that differ and
 * counts their answers in one shared PendingSteps, whose last answer reports the result.
 */
#include "desktop/account_passwords.h"

#include "desktop/keyring.h"
#include "settings/account_identity.h"
#include "settings/account_password_file.h"
#include "settings/credential_store.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>
#include <utility>

namespace zarvo {

namespace {

// Only the address and the user name make the key, so a typed and a further account with the same
// identity share one keyring entry. That is why the comparison of PasswordPlace ignores `file` for
// the keyring.
KeyringEntry EntryOf(const PasswordPlace& place) {
    return {.service = place.account.address, .userName = place.account.userName};
}

// Calls `call` on the thread of `context` later, as the keyring's answers come, never before
// the caller has returned.
void Later(QObject* context, std::function<void()> call) {
    // Queued even when the caller is already on that thread, where a direct call would run inside
    // the caller. The thread must run an event loop, or no answer about a file ever comes.
    QMetaObject::invokeMethod(context, std::move(call), Qt::QueuedConnection);
}

PasswordLookup LookUpInFile(const PasswordPlace& place) {
    using Outcome = PasswordLookup::Outcome;
    if (place.file == PasswordPlace::File::Remembered) {
        // user.ini gives back a single account, so its password counts only when the stored user
        // name is the one asked for. An empty password there is NotFound, as when only the name is
        // remembered.
        StoredAccount stored = LoadAccount(kCredentialFile, place.scrambleKey);
        return stored.userName == place.account.userName && !stored.password.empty()
                   ? PasswordLookup{.outcome = Outcome::Found,
                                    .password = std::move(stored.password)}
                   : PasswordLookup{.outcome = Outcome::NotFound};
    }
    std::optional<std::string> password = LoadAccountPassword(
        kAccountPasswordFile, place.account.userName, place.account.address, place.scrambleKey);
    return password ? PasswordLookup{.outcome = Outcome::Found, .password = std::move(*password)}
                    : PasswordLookup{.outcome = Outcome::NotFound};
}

bool StoreInFile(const PasswordPlace& place, const std::string& password) {
    const bool remembered = place.file == PasswordPlace::File::Remembered;
    const char* file = remembered ? kCredentialFile : kAccountPasswordFile;
    const bool stored =
        remembered ? SaveAccount(file, place.account.userName, password, place.scrambleKey)
                   : SaveAccountPassword(file, place.account.userName, place.account.address,
                                         password, place.scrambleKey);
    if (!stored) {
        std::fprintf(stderr, "cannot write %s\n", file);
    }
    return stored;
}

// user.ini lets go of the password only while it still holds this account's (and `held`, when
// given): nothing else wrote it since. Its user name stays.
void DeleteFromFile(const PasswordPlace& place, const std::optional<std::string>& held) {
    if (place.file == PasswordPlace::File::Remembered) {
        const StoredAccount stored = LoadAccount(kCredentialFile, place.scrambleKey);
        // The order of the tests matters: SaveAccountName, which drops the password, runs only
        // once every check before it has passed, and the message appears only when that write
        // fails.
        if (stored.userName == place.account.userName && !stored.password.empty() &&
            (!held || stored.password == *held) &&
            !SaveAccountName(kCredentialFile, place.account.userName)) {
            std::fprintf(stderr, "cannot write %s\n", kCredentialFile);
        }
        return;
    }
    if (!RemoveAccountPassword(kAccountPasswordFile, place.account.userName,
                               place.account.address)) {
        std::fprintf(stderr, "cannot write %s\n", kAccountPasswordFile);
    }
}

// `done` gets false only when the keyring did not answer. An entry that was not there counts as
// answered, and so does a file, whose write failure shows only on standard error.
void Delete(const PasswordPlace& place, QObject* context, std::function<void(bool)> done,
            const std::optional<std::string>& held = std::nullopt) {
    if (place.store == PasswordStore::Keyring) {
        DeleteKeyringPassword(EntryOf(place), context,
                              [done = std::move(done)](KeyringOutcome outcome) {
                                  done(outcome != KeyringOutcome::Unavailable);
                              });
        return;
    }
    DeleteFromFile(place, held);
    Later(context, [done = std::move(done)] { done(true); });
}

}  // namespace

PasswordPlace TypedPasswordPlace(const AppSettings& settings, std::string userName) {
    return {.store = settings.passwordStore,
            .account = AccountIdentity::At(std::move(userName), settings.apiBase),
            .file = PasswordPlace::File::Remembered,
            .scrambleKey = settings.scrambleKey};
}

PasswordPlace FurtherPasswordPlace(const AppSettings& settings, const FurtherAccount& account) {
    return {.store = settings.passwordStore,
            .account = AccountIdentity::Of(settings, account),
            .file = PasswordPlace::File::Accounts,
            .scrambleKey = settings.scrambleKey};
}

void LookUpPassword(const PasswordPlace& place, QObject* context,
                    std::function<void(PasswordLookup)> done) {
    using Outcome = PasswordLookup::Outcome;
    if (place.store == PasswordStore::Keyring) {
        ReadKeyringPassword(EntryOf(place), context, [done = std::move(done)](KeyringRead read) {
            switch (read.outcome) {
                case KeyringOutcome::Done:
                    done({.outcome = Outcome::Found, .password = std::move(read.password)});
                    return;
                case KeyringOutcome::NotFound:
                    done({.outcome = Outcome::NotFound});
                    return;
                case KeyringOutcome::Unavailable:
                    done({.outcome = Outcome::Unavailable});
                    return;
            }
        });
        return;
    }
    Later(context, [lookup = LookUpInFile(place), done = std::move(done)] { done(lookup); });
}

void StorePassword(const PasswordPlace& place, const std::string& password, QObject* context,
                   std::function<void(bool stored)> done) {
    if (place.store == PasswordStore::Keyring) {
        WriteKeyringPassword(EntryOf(place), password, context,
                             [done = std::move(done)](KeyringOutcome outcome) {
                                 done(outcome == KeyringOutcome::Done);
                             });
        return;
    }
    // StoreInFile runs while the lambda is being built, not when it is called, so the file is
    // already written while `done` is still waiting in the queue.
    Later(context,
          [stored = StoreInFile(place, password), done = std::move(done)] { done(stored); });
}

void DeletePassword(const PasswordPlace& place, QObject* context,
                    std::function<void(bool answered)> done) {
    Delete(place, context, std::move(done));
}

// Runs as a chain: look up at `from` unless `password` is given, store at `to`, then delete at
// `from`. A failure before the deletion leaves `from` untouched, so the password may for a while
// be held twice but is not lost. The two places must differ, since the last step would otherwise
// delete what was just stored.
void MovePassword(const PasswordPlace& from, const PasswordPlace& to, QObject* context,
                  std::function<void(PasswordMove)> done, std::optional<std::string> password) {
    const auto store = [from, to, context, done](const std::string& held, bool given) {
        StorePassword(to, held, context, [from, context, done, held, given](bool stored) {
            if (!stored) {
                done(PasswordMove::NotStored);
                return;
            }
            // A password given by the caller was read earlier, so it goes along for DeleteFromFile
            // to compare: if another one was written to user.ini while the keyring was working,
            // that one stays.
            Delete(
                from, context, [done](bool) { done(PasswordMove::Moved); },
                given ? std::optional(held) : std::nullopt);
        });
    };
    if (password) {
        store(*password, true);
        return;
    }
    LookUpPassword(from, context, [done, store](const PasswordLookup& lookup) {
        switch (lookup.outcome) {
            case PasswordLookup::Outcome::Found:
                store(lookup.password, false);
                return;
            case PasswordLookup::Outcome::NotFound:
                done(PasswordMove::NotThere);
                return;
            case PasswordLookup::Outcome::Unavailable:
                done(PasswordMove::Unreadable);
                return;
        }
    });
}

namespace {

// Counts the steps of ApplyAccountChanges still to answer; the last one calls `done`.
struct PendingSteps {
    // With one account removed and one password typed, the count goes 1, 2, 3, and `done` comes at
    // the third finish, whichever answer is last. Starting at 1 keeps it from reaching zero while
    // steps are still being added.
    int left = 1;  // the caller's own, until it has started every step
    bool allStored = true;
    std::function<void(bool)> done;

    // Each ++left needs exactly one finish on every path: a missing one would keep `done` from
    // coming, a second would call it too early. There is no lock, so steps must be started and
    // answered on one thread.
    void finish() {
        if (--left == 0 && done) {
            done(allStored);
        }
    }
};

// With the error_code overload a folder that cannot be removed costs a message, not an exception,
// and the other changes go on. A folder that does not exist is no error.
void RemoveFolder(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::remove_all(folder, error);
    if (error) {
        std::fprintf(stderr, "cannot remove %s: %s\n", folder.c_str(), error.message().c_str());
    }
}

}  // namespace

const char* WhyNoPassword(const PasswordLookup& lookup) {
    switch (lookup.outcome) {
        case PasswordLookup::Outcome::Found:
            return lookup.password.empty() ? "the stored password is empty" : "";
        case PasswordLookup::Outcome::NotFound:
            return "no password is stored";
        case PasswordLookup::Outcome::Unavailable:
            return "the keyring is unavailable or locked";
    }
    return "";
}

void LookUpPasswordToStart(const PasswordPlace& place, QObject* context,
                           std::function<void(PasswordLookup)> done) {
    LookUpPassword(place, context, [place, context, done](const PasswordLookup& lookup) {
        // A file place has nowhere further to look. A keyring entry that is found but empty is not
        // usable, so it leads to the file as well.
        if (lookup.usable() || place.store != PasswordStore::Keyring) {
            done(lookup);
            return;
        }
        PasswordPlace file = place;
        file.store = PasswordStore::File;
        const PasswordLookup inFile = LookUpInFile(file);
        // Passes on the keyring's outcome, not the file's, so that WhyNoPassword can still tell a
        // locked keyring from a missing password.
        if (!inFile.usable()) {
            done(lookup);
            return;
        }
        // The start does not wait for the move. If the keyring cannot store the password, the file
        // keeps it, and the next start finds it there and tries again.
        MovePassword(
            file, place, context, [](PasswordMove) {}, inFile.password);
        done(inFile);
    });
}

void LookUpAccountPassword(const AppSettings& settings, const FurtherAccount& account,
                           QObject* context, std::function<void(PasswordLookup)> done) {
    LookUpPassword(FurtherPasswordPlace(settings, account), context, std::move(done));
}

void FetchAccountPassword(const AppSettings& settings, const FurtherAccount& account,
                          QObject* context, std::function<void(std::optional<std::string>)> done) {
    LookUpAccountPassword(settings, account, context,
                          [done = std::move(done)](PasswordLookup lookup) {
                              // Tests the outcome and not usable(), so a stored empty password
                              // comes back as an empty string, not as nothing.
                              done(lookup.outcome == PasswordLookup::Outcome::Found
                                       ? std::optional(std::move(lookup.password))
                                       : std::nullopt);
                          });
}

void StoreAccountPassword(const AppSettings& settings, const FurtherAccount& account,
                          const std::string& password, QObject* context,
                          std::function<void(bool stored)> done) {
    StorePassword(FurtherPasswordPlace(settings, account), password, context, std::move(done));
}

void DeleteAccountPassword(const AppSettings& settings, const FurtherAccount& account,
                           QObject* context, std::function<void()> done) {
    DeletePassword(FurtherPasswordPlace(settings, account), context,
                   [done = std::move(done)](bool) { done(); });
}

// Works in two passes: the first clears or moves what the accounts of `from` leave behind, the
// second stores the typed passwords and empties their old places. Both test an old place against
// all places of `to`, gathered beforehand, so a place that one account leaves and another takes
// over is not deleted.
void ApplyAccountChanges(const AppSettings& from, const AppSettings& to,
                         const AccountChanges& changes, QObject* context,
                         std::function<void(bool allStored)> done) {
    auto pending = std::make_shared<PendingSteps>(PendingSteps{.done = std::move(done)});
    std::vector<PasswordPlace> newPlaces;
    std::vector<std::filesystem::path> newFolders;
    for (const FurtherAccount& account : to.accounts) {
        newPlaces.push_back(FurtherPasswordPlace(to, account));
        newFolders.push_back(FolderOf(AccountIdentity::Of(to, account)));
    }
    const auto stored = [pending](bool ok) {
        pending->allStored = pending->allStored && ok;
        pending->finish();
    };
    const auto typedFor = [&](const FurtherAccount& account) -> const std::string* {
        for (const EnteredPassword& entered : changes.passwords) {
            if (IsSameAccount(entered.account, account)) {
                return &entered.password;
            }
        }
        return nullptr;
    };
    // The accounts of `from`: a place or a folder that no account of `to` has goes; a password
    // that only moves is deleted once it is stored at its new place.
    for (const FurtherAccount& old : from.accounts) {
        const PasswordPlace oldPlace = FurtherPasswordPlace(from, old);
        const bool placeStays =
            std::find(newPlaces.begin(), newPlaces.end(), oldPlace) != newPlaces.end();
        const auto kept =
            std::find_if(to.accounts.begin(), to.accounts.end(),
                         [&](const FurtherAccount& a) { return IsSameAccount(a, old); });
        const std::filesystem::path oldFolder = FolderOf(AccountIdentity::Of(from, old));
        // Decided apart from the password's place: when only the store changes, say from File to
        // Keyring, every place differs but the folders are the same and must stay.
        if (std::find(newFolders.begin(), newFolders.end(), oldFolder) == newFolders.end()) {
            RemoveFolder(oldFolder);
        }
        if (placeStays) {
            continue;
        }
        // Moving the old password too would race with the typed one for the same new place, and
        // the old one could be written last.
        if (kept != to.accounts.end() && typedFor(*kept)) {
            continue;  // emptied once the password typed is stored at its new place
        }
        ++pending->left;
        if (kept == to.accounts.end()) {
            Delete(oldPlace, context, [pending](bool) { pending->finish(); });
            continue;
        }
        MovePassword(oldPlace, FurtherPasswordPlace(to, *kept), context,
                     [pending](PasswordMove move) {
                         // Nothing there is nothing to move; a failed store leaves it where it is.
                         pending->allStored = pending->allStored && move != PasswordMove::NotStored;
                         pending->finish();
                     });
    }
    // A password typed for an account kept: the place it had before is emptied only once the
    // new place holds the new password.
    for (const FurtherAccount& account : to.accounts) {
        const std::string* password = typedFor(account);
        if (!password) {
            continue;
        }
        ++pending->left;
        const auto before =
            std::find_if(from.accounts.begin(), from.accounts.end(),
                         [&](const FurtherAccount& a) { return IsSameAccount(a, account); });
        // Stays empty for an account just added, which has no counterpart in `from`, and for a
        // place still in use, as when the account keeps its place and the new password simply
        // takes over from the old. Nothing is deleted then.
        std::optional<PasswordPlace> leaving;
        if (before != from.accounts.end()) {
            const PasswordPlace oldPlace = FurtherPasswordPlace(from, *before);
            if (std::find(newPlaces.begin(), newPlaces.end(), oldPlace) == newPlaces.end()) {
                leaving = oldPlace;
            }
        }
        StorePassword(FurtherPasswordPlace(to, account), *password, context,
                      [pending, leaving, context, stored](bool ok) {
                          // A failed store ends the step here with the old place untouched. With a
                          // place to empty, the step stays open until the deletion has answered,
                          // so each path finishes once.
                          if (!ok || !leaving) {
                              stored(ok);
                              return;
                          }
                          pending->allStored = pending->allStored && ok;
                          Delete(*leaving, context, [pending](bool) { pending->finish(); });
                      });
    }
    // Gives back the 1 the count started with. Being queued, it lets `done` come later even when
    // no step was needed, as with equal settings and nothing typed.
    Later(context, [pending] { pending->finish(); });
}

}  // namespace zarvo
