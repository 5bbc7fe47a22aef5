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
    const std::string& address() const { return address_; }

private:
    QProcess daemon_;
    std::string address_;
};

// Runs the recorder (tests/support/notification_recorder.cpp) on the bus at `address`.
class NotificationRecorder {
public:
    NotificationRecorder(const std::string& address, std::filesystem::path recordFile);
    ~NotificationRecorder();
    NotificationRecorder(const NotificationRecorder&) = delete;
    NotificationRecorder& operator=(const NotificationRecorder&) = delete;

    // Every notification received so far, oldest first.
    std::vector<QJsonObject> received() const;
    // Their bodies.
    std::vector<std::string> bodies() const;

private:
    QProcess process_;
    std::filesystem::path recordFile_;
};

}  // namespace zarvo::test
