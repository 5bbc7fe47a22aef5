// A private D-Bus session bus for one test, and a notification service of our own on it.
#pragma once

#include <QJsonObject>
#include <QProcess>

#include <filesystem>
#include <string>
#include <vector>

namespace zarvo::test {

// Runs dbus-daemon with a session bus of its own, listening in `folder`, without service
// activation; stops it on destruction.
class PrivateSessionBus {
public:
    explicit PrivateSessionBus(const std::filesystem::path& folder);
    ~PrivateSessionBus();
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    // The bus's address, for DBUS_SESSION_BUS_ADDRESS.
    const std::string& address() const { return m_address; }

private:
    QProcess m_daemon;
    std::string m_address;
};

// How the recorder answers: see tests/support/notification_recorder.cpp.
enum class NotificationServiceKind {
    Plain,         // bodies are plain text
    Markup,        // bodies are read as markup
    Silent,        // never answers Notify or GetCapabilities
    Actions,       // has actions
    ActionsSound,  // has actions and plays sounds
};

// Runs the recorder (tests/support/notification_recorder.cpp) on the bus at `address`. What it
// has received is read after a round trip to it over this process's session bus, so whatever
// this process sent there before has been recorded.
class NotificationRecorder {
public:
    NotificationRecorder(const std::string& address, std::filesystem::path recordFile,
                         NotificationServiceKind kind = NotificationServiceKind::Plain);
    ~NotificationRecorder();
    NotificationRecorder(const NotificationRecorder&) = delete;
    NotificationRecorder& operator=(const NotificationRecorder&) = delete;

    // Every notification received so far, oldest first.
    std::vector<QJsonObject> received() const;
    // Their bodies.
    std::vector<std::string> bodies() const;
    // The bodies once there are at least `count` of them, letting this thread's events run
    // meanwhile (for up to 30 s).
    std::vector<std::string> waitForBodies(std::size_t count) const;
    // How many times it was asked for its capabilities.
    std::size_t capabilityRequests() const;
    // The service sends ActionInvoked(`id`, `actionKey`), as a click on the notification's
    // action would; returns once the signal is sent.
    void invokeAction(int id, const QString& actionKey) const;

private:
    void sync() const;

    QProcess m_process;
    std::filesystem::path m_recordFile;
};

// A Secret Service on the bus at `address` that takes every call and never answers it
// (tests/support/hung_secret_service.cpp); stops it on destruction.
class HungSecretService {
public:
    explicit HungSecretService(const std::string& address);
    ~HungSecretService();
    HungSecretService(const HungSecretService&) = delete;
    HungSecretService& operator=(const HungSecretService&) = delete;

private:
    QProcess m_process;
};

}  // namespace zarvo::test
