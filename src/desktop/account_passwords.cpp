#include "desktop/account_passwords.h"

#include "desktop/keyring.h"
#include "settings/account_identity.h"
#include "settings/account_password_file.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>
#include <utility>

namespace zarvo {

namespace {

// Where one account's password is kept.
struct PasswordPlace {
    PasswordStore store = PasswordStore::File;
    std::string userName;
    std::string address;
    std::uint16_t scrambleKey = kDefaultScrambleKey;

    bool operator==(const PasswordPlace& other) const {
        return store == other.store && userName == other.userName && address == other.address;
    }
};

PasswordPlace PlaceOf(const AppSettings& settings, const FurtherAccount& account) {
    AccountIdentity identity = AccountIdentity::Of(settings, account);
    return {.store = settings.passwordStore,
            .userName = std::move(identity.userName),
            .address = std::move(identity.address),
            .scrambleKey = settings.scrambleKey};
}

KeyringEntry EntryOf(const PasswordPlace& place) {
    return {.service = place.address, .userName = place.userName};
}

// Calls `call` on the thread of `context` later, as the keyring's answers come, never before
// the caller has returned.
void Later(QObject* context, std::function<void()> call) {
    QMetaObject::invokeMethod(context, std::move(call), Qt::QueuedConnection);
}

void LookUp(const PasswordPlace& place, QObject* context,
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
    Later(context, [place, done = std::move(done)] {
        std::optional<std::string> password = LoadAccountPassword(
            kAccountPasswordFile, place.userName, place.address, place.scrambleKey);
        done(password ? PasswordLookup{.outcome = Outcome::Found, .password = std::move(*password)}
                      : PasswordLookup{.outcome = Outcome::NotFound});
    });
}

void Fetch(const PasswordPlace& place, QObject* context,
           std::function<void(std::optional<std::string>)> done) {
    LookUp(place, context, [done = std::move(done)](PasswordLookup lookup) {
        done(lookup.outcome == PasswordLookup::Outcome::Found
                 ? std::optional(std::move(lookup.password))
                 : std::nullopt);
    });
}

void Store(const PasswordPlace& place, const std::string& password, QObject* context,
           std::function<void(bool stored)> done) {
    if (place.store == PasswordStore::Keyring) {
        WriteKeyringPassword(EntryOf(place), password, context,
                             [done = std::move(done)](KeyringOutcome outcome) {
                                 done(outcome == KeyringOutcome::Done);
                             });
        return;
    }
    Later(context, [place, password, done = std::move(done)] {
        const bool stored = SaveAccountPassword(kAccountPasswordFile, place.userName, place.address,
                                                password, place.scrambleKey);
        if (!stored) {
            std::fprintf(stderr, "cannot write %s\n", kAccountPasswordFile);
        }
        done(stored);
    });
}

void Delete(const PasswordPlace& place, QObject* context, std::function<void()> done) {
    if (place.store == PasswordStore::Keyring) {
        DeleteKeyringPassword(EntryOf(place), context,
                              [done = std::move(done)](KeyringOutcome) { done(); });
        return;
    }
    if (!RemoveAccountPassword(kAccountPasswordFile, place.userName, place.address)) {
        std::fprintf(stderr, "cannot write %s\n", kAccountPasswordFile);
    }
    Later(context, std::move(done));
}

// Counts the steps of ApplyAccountChanges still to answer; the last one calls `done`.
struct PendingSteps {
    int left = 1;  // the caller's own, until it has started every step
    bool allStored = true;
    std::function<void(bool)> done;

    void finish() {
        if (--left == 0 && done) {
            done(allStored);
        }
    }
};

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

void LookUpAccountPassword(const AppSettings& settings, const FurtherAccount& account,
                           QObject* context, std::function<void(PasswordLookup)> done) {
    LookUp(PlaceOf(settings, account), context, std::move(done));
}

void FetchAccountPassword(const AppSettings& settings, const FurtherAccount& account,
                          QObject* context, std::function<void(std::optional<std::string>)> done) {
    Fetch(PlaceOf(settings, account), context, std::move(done));
}

void StoreAccountPassword(const AppSettings& settings, const FurtherAccount& account,
                          const std::string& password, QObject* context,
                          std::function<void(bool stored)> done) {
    Store(PlaceOf(settings, account), password, context, std::move(done));
}

void DeleteAccountPassword(const AppSettings& settings, const FurtherAccount& account,
                           QObject* context, std::function<void()> done) {
    Delete(PlaceOf(settings, account), context, std::move(done));
}

void ApplyAccountChanges(const AppSettings& from, const AppSettings& to,
                         const AccountChanges& changes, QObject* context,
                         std::function<void(bool allStored)> done) {
    auto pending = std::make_shared<PendingSteps>(PendingSteps{.done = std::move(done)});
    std::vector<PasswordPlace> newPlaces;
    std::vector<std::filesystem::path> newFolders;
    for (const FurtherAccount& account : to.accounts) {
        newPlaces.push_back(PlaceOf(to, account));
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
        const PasswordPlace oldPlace = PlaceOf(from, old);
        const bool placeStays =
            std::find(newPlaces.begin(), newPlaces.end(), oldPlace) != newPlaces.end();
        const auto kept =
            std::find_if(to.accounts.begin(), to.accounts.end(),
                         [&](const FurtherAccount& a) { return IsSameAccount(a, old); });
        const std::filesystem::path oldFolder = FolderOf(AccountIdentity::Of(from, old));
        if (std::find(newFolders.begin(), newFolders.end(), oldFolder) == newFolders.end()) {
            RemoveFolder(oldFolder);
        }
        if (placeStays) {
            continue;
        }
        if (kept != to.accounts.end() && typedFor(*kept)) {
            continue;  // emptied once the password typed is stored at its new place
        }
        ++pending->left;
        if (kept == to.accounts.end()) {
            Delete(oldPlace, context, [pending] { pending->finish(); });
            continue;
        }
        Fetch(oldPlace, context,
              [pending, oldPlace, newPlace = PlaceOf(to, *kept),
               context](std::optional<std::string> password) {
                  if (!password) {
                      pending->finish();  // nothing to move
                      return;
                  }
                  Store(newPlace, *password, context, [pending, oldPlace, context](bool ok) {
                      pending->allStored = pending->allStored && ok;
                      if (!ok) {
                          pending->finish();  // the old place keeps it meanwhile
                          return;
                      }
                      Delete(oldPlace, context, [pending] { pending->finish(); });
                  });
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
        std::optional<PasswordPlace> leaving;
        if (before != from.accounts.end()) {
            const PasswordPlace oldPlace = PlaceOf(from, *before);
            if (std::find(newPlaces.begin(), newPlaces.end(), oldPlace) == newPlaces.end()) {
                leaving = oldPlace;
            }
        }
        Store(PlaceOf(to, account), *password, context,
              [pending, leaving, context, stored](bool ok) {
                  if (!ok || !leaving) {
                      stored(ok);
                      return;
                  }
                  pending->allStored = pending->allStored && ok;
                  Delete(*leaving, context, [pending] { pending->finish(); });
              });
    }
    Later(context, [pending] { pending->finish(); });
}

}  // namespace zarvo
