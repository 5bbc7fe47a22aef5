// The remembered password in the desktop keyring (the Secret Service, through QtKeychain).
// Every operation returns at once; its outcome comes back later on the thread of `context`,
// and not at all once `context` is gone.
#pragma once

#include <QObject>

#include <functional>
#include <string>

namespace zarvo {

// One account's entry: the service address and the user name name it.
struct KeyringEntry {
    std::string service;
    std::string userName;
};

enum class KeyringOutcome {
    Done,
    NotFound,     // nothing is stored under the entry
    Unavailable,  // no Secret Service answered, or the keyring is locked and stays locked
};

struct KeyringRead {
    KeyringOutcome outcome = KeyringOutcome::Unavailable;
    std::string password;  // when Done
};

void ReadKeyringPassword(const KeyringEntry& entry, QObject* context,
                         std::function<void(KeyringRead)> done);
void WriteKeyringPassword(const KeyringEntry& entry, const std::string& password, QObject* context,
                          std::function<void(KeyringOutcome)> done);
// Deleting an entry that does not exist is Done or NotFound.
void DeleteKeyringPassword(const KeyringEntry& entry, QObject* context,
                           std::function<void(KeyringOutcome)> done);

}  // namespace zarvo
