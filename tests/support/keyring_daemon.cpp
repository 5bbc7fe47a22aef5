/*
 * Runs a real gnome-keyring-daemon on a test's bus and reads stored secrets back through
 * secret-tool. The constructor points the daemon's home, data and runtime folders into the given
 * folder, feeds it the keyring password, then polls over a temporary D-Bus connection until the
 * login collection reports itself unlocked. The destructor stops the daemon. The lookup shares
 * only the bus address with the daemon object, handed to each child process through its
 * environment, so the bus has to be running before either is used.
 */
#include "tests/support/keyring_daemon.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QProcessEnvironment>

#include <chrono>
#include <stdexcept>
#include <thread>

namespace zarvo::test {

namespace {

// Bounds each wait by itself, not their sum: starting, writing the password and polling for
// readiness get up to 10 s each.
constexpr int kWaitMs = 10'000;

QProcessEnvironment BusEnvironment(const std::string& busAddress) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                       QString::fromStdString(busAddress));
    return environment;
}

// The daemon owns its bus name before its login collection exists: ready is when that
// collection says it is unlocked.
bool LoginCollectionUnlocked(const QDBusConnection& bus) {
    QDBusMessage get = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.secrets"),
        QStringLiteral("/org/freedesktop/secrets/collection/login"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << QStringLiteral("org.freedesktop.Secret.Collection") << QStringLiteral("Locked");
    // While the collection does not exist yet the reply is an error, which counts as not unlocked,
    // so the caller simply asks again.
    const QDBusMessage reply = bus.call(get, QDBus::Block, 1000);
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
           !reply.arguments().front().value<QDBusVariant>().variant().toBool();
}

}  // namespace

KeyringDaemon::KeyringDaemon(const std::string& busAddress, const std::filesystem::path& folder) {
    const std::filesystem::path home = folder / "home";
    const std::filesystem::path runtime = folder / "run";
    std::filesystem::create_directories(home);
    std::filesystem::create_directories(runtime);
    // The XDG rules want the runtime folder open to its owner alone, and create_directories leaves
    // the bits to the umask.
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    QProcessEnvironment environment = BusEnvironment(busAddress);
    environment.insert(QStringLiteral("HOME"), QString::fromStdString(home.string()));
    // Set as well as HOME, because a value inherited from the tester's environment would take
    // precedence over the default below HOME.
    environment.insert(QStringLiteral("XDG_DATA_HOME"),
                       QString::fromStdString((home / ".local" / "share").string()));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString(runtime.string()));
    m_daemon.setProcessEnvironment(environment);
    m_daemon.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // --unlock takes the login keyring's password on standard input; --start cannot go with it.
    m_daemon.start(QStringLiteral("gnome-keyring-daemon"),
                   {QStringLiteral("--foreground"), QStringLiteral("--components=secrets"),
                    QStringLiteral("--unlock")});
    if (!m_daemon.waitForStarted(kWaitMs)) {
        throw std::runtime_error("gnome-keyring-daemon did not start");
    }
    // Written out now: no event loop turns here to do it later.
    m_daemon.write("test keyring password");
    m_daemon.waitForBytesWritten(kWaitMs);
    // End of input marks the end of the password, which was written without a newline.
    m_daemon.closeWriteChannel();

    const QString connectionName = QStringLiteral("keyring-readiness");
    {
        // A connection under its own name leaves the process's shared session bus alone. The inner
        // scope drops this handle before the disconnect that follows it.
        const QDBusConnection bus =
            QDBusConnection::connectToBus(QString::fromStdString(busAddress), connectionName);
        const QDeadlineTimer deadline(kWaitMs);
        bool ready = false;
        while (!(ready = LoginCollectionUnlocked(bus)) && !deadline.hasExpired()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (!ready) {
            QDBusConnection::disconnectFromBus(connectionName);
            throw std::runtime_error("gnome-keyring-daemon did not unlock its login keyring");
        }
    }
    QDBusConnection::disconnectFromBus(connectionName);
}

KeyringDaemon::~KeyringDaemon() {
    m_daemon.terminate();
    if (!m_daemon.waitForFinished(kWaitMs)) {
        m_daemon.kill();
        m_daemon.waitForFinished();
    }
}

std::optional<std::string> LookUpSecret(const std::string& busAddress, const std::string& server,
                                        const std::string& user) {
    QProcess tool;
    tool.setProcessEnvironment(BusEnvironment(busAddress));
    tool.start(QStringLiteral("secret-tool"),
               {QStringLiteral("lookup"), QStringLiteral("server"), QString::fromStdString(server),
                QStringLiteral("user"), QString::fromStdString(user)});
    // A time-out, a crash and a non-zero exit all give nullopt, so callers cannot tell them apart.
    if (!tool.waitForFinished(kWaitMs) || tool.exitStatus() != QProcess::NormalExit ||
        tool.exitCode() != 0) {
        return std::nullopt;
    }
    return tool.readAllStandardOutput().toStdString();
}

}  // namespace zarvo::test
