// A gnome-keyring-daemon serving the Secret Service on a private session bus, with a login
// keyring of its own in a test's folder, unlocked; and secret-tool, another program on that bus.
#pragma once

#include <QProcess>

#include <filesystem>
#include <optional>
#include <string>

namespace zarvo::test {

class KeyringDaemon {
public:
    // Starts the daemon on the bus at `busAddress`, keeping its files under `folder`; throws
    // when the login collection is not there unlocked within 10 s.
    KeyringDaemon(const std::string& busAddress, const std::filesystem::path& folder);
    ~KeyringDaemon();
    KeyringDaemon(const KeyringDaemon&) = delete;
    KeyringDaemon& operator=(const KeyringDaemon&) = delete;

private:
    QProcess m_daemon;
};

// `secret-tool lookup server <server> user <user>` on the bus at `busAddress`: the secret, or
// nothing when none is found.
std::optional<std::string> LookUpSecret(const std::string& busAddress, const std::string& server,
                                        const std::string& user);

}  // namespace zarvo::test
