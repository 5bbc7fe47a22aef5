// A Secret Service that hangs, for tests: owns org.freedesktop.secrets on the session bus it is
// given and takes every call on every object without ever answering it, as a keyring daemon
// that stopped responding would. Prints "ready" once the name is owned.
// Usage: zarvo-hung-secret-service
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>

#include <cstdio>

namespace {

class HungService : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override { return {}; }

    // Taken, never answered: the caller waits until its own time-out.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection&) override {
        message.setDelayedReply(true);
        return true;
    }
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    HungService service;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.registerVirtualObject(QStringLiteral("/"), &service, QDBusConnection::SubPath) ||
        !bus.registerService(QStringLiteral("org.freedesktop.secrets"))) {
        std::fprintf(stderr, "cannot own org.freedesktop.secrets\n");
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    return application.exec();
}
