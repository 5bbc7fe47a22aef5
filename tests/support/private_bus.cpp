/*
 * Starts the D-Bus side of the tests as child processes: a private session bus, a notification
 * recorder and a Secret Service that never answers. The bus comes first, since the address it
 * prints is what the two services are started with. Each constructor blocks until its child prints
 * a first line, and throws with the child's error output if that is not what it expects. The
 * recorder's queries read the file its child appends to, after a round trip over the test
 * process's own session connection has made sure that earlier messages are in it.
 */
#include "tests/support/private_bus.h"

#include "tests/support/temp_workdir.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QProcessEnvironment>

#include <chrono>
#include <stdexcept>
#include <thread>

namespace zarvo::test {

namespace {

constexpr int kStartTimeoutMs = 10'000;

// With unix:dir the daemon picks the socket's name inside the folder itself, so the address cannot
// be worked out beforehand and has to be read from its output.
std::string BusConfig(const std::filesystem::path& folder) {
    return R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=)" +
           folder.string() + R"(</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";
}

// The first line the process writes, without its line end.
QByteArray FirstLine(QProcess& process) {
    // Output can arrive in pieces: after "rea" there is no whole line yet, and the loop waits on
    // until "dy" and the line end follow. A process that exits or stays quiet for 10 s yields an
    // empty result, which callers treat as a failed start.
    while (!process.canReadLine()) {
        if (!process.waitForReadyRead(kStartTimeoutMs)) {
            return {};
        }
    }
    return process.readLine().trimmed();
}

// Asks politely first and kills only after 10 s. A process that never started or has already ended
// is left alone.
void Stop(QProcess& process) {
    if (process.state() != QProcess::NotRunning) {
        process.terminate();
        if (!process.waitForFinished(kStartTimeoutMs)) {
            process.kill();
            process.waitForFinished();
        }
    }
}

}  // namespace

PrivateSessionBus::PrivateSessionBus(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    const std::filesystem::path config = folder / "bus.conf";
    WriteFile(config, BusConfig(folder));
    // Keeps error output apart, so that it cannot be mistaken for the address line and is still
    // there for the exception's text.
    m_daemon.setProcessChannelMode(QProcess::SeparateChannels);
    // Without --nofork the daemon could put itself in the background, and m_daemon would no longer
    // be the process to stop.
    m_daemon.start(QStringLiteral("dbus-daemon"),
                   {QStringLiteral("--nofork"), QStringLiteral("--print-address=1"),
                    QStringLiteral("--config-file=") + QString::fromStdString(config.string())});
    m_address = FirstLine(m_daemon).toStdString();
    if (m_address.empty()) {
        throw std::runtime_error("dbus-daemon did not start: " +
                                 m_daemon.readAllStandardError().toStdString());
    }
}

PrivateSessionBus::~PrivateSessionBus() {
    Stop(m_daemon);
}

NotificationRecorder::NotificationRecorder(const std::string& address,
                                           std::filesystem::path recordFile,
                                           NotificationServiceKind kind)
    : m_recordFile(std::move(recordFile)) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromStdString(address));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    m_process.setProcessEnvironment(environment);
    // These are the words the recorder takes on its command line. A kind without a branch here
    // runs as "plain".
    const QString kindName = kind == NotificationServiceKind::Markup    ? QStringLiteral("markup")
                             : kind == NotificationServiceKind::Silent  ? QStringLiteral("silent")
                             : kind == NotificationServiceKind::Actions ? QStringLiteral("actions")
                             : kind == NotificationServiceKind::ActionsSound
                                 ? QStringLiteral("actions-sound")
                                 : QStringLiteral("plain");
    m_process.start(QStringLiteral(ZARVO_NOTIFICATION_RECORDER),
                    {QString::fromStdString(m_recordFile.string()), kindName});
    // The recorder prints this only once it owns its bus name, so notifications sent after the
    // constructor returns find it there.
    if (FirstLine(m_process) != "ready") {
        throw std::runtime_error("the notification recorder did not start: " +
                                 m_process.readAllStandardError().toStdString());
    }
}

NotificationRecorder::~NotificationRecorder() {
    Stop(m_process);
}

// Messages from one connection reach the recorder in the order they were sent, and it handles
// them one after the other: once it has answered this, it has recorded everything before.
void NotificationRecorder::sync() const {
    // The ordering holds only for this shared connection, so the test process's session bus must
    // be the recorder's. The silent kind answers this call too; it withholds replies only to
    // Notify and GetCapabilities.
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        bus.call(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.Notifications"),
                                                QStringLiteral("/org/freedesktop/Notifications"),
                                                QStringLiteral("org.freedesktop.Notifications"),
                                                QStringLiteral("GetServerInformation")),
                 QDBus::Block, kStartTimeoutMs);
    }
}

void NotificationRecorder::invokeAction(int id, const QString& actionKey) const {
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/test"),
        QStringLiteral("org.zarvo.TestControl"), QStringLiteral("Invoke"));
    // The cast matters: the arguments must go out as unsigned integer and string to match the slot
    // Invoke(uint, QString).
    call << static_cast<uint>(id) << actionKey;
    // The recorder sends ActionInvoked before it replies, so the signal is on its way when this
    // returns; the receiver's slots may still need the event loop to turn.
    QDBusConnection::sessionBus().call(call, QDBus::Block, kStartTimeoutMs);
}

std::vector<std::string> NotificationRecorder::waitForBodies(std::size_t count) const {
    QElapsedTimer waited;
    waited.start();
    std::vector<std::string> found = bodies();
    // Gives up after about 30 s and returns what has arrived, so callers must check the size; it
    // can also exceed `count`. Events are processed between reads because the code under test may
    // need them to send its notifications.
    while (found.size() < count && waited.elapsed() < 30'000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        found = bodies();
    }
    return found;
}

std::size_t NotificationRecorder::capabilityRequests() const {
    sync();
    std::filesystem::path file = m_recordFile;
    // Appends to the file name itself, so "notes" becomes "notes.capabilities"; the /= operator
    // would make a path below it.
    file += ".capabilities";
    return SplitLines(ReadFile(file)).size();
}

std::vector<QJsonObject> NotificationRecorder::received() const {
    sync();
    std::vector<QJsonObject> records;
    // One line is one record, even for a body with line breaks, since JSON escapes them inside
    // strings.
    for (const std::string& line : SplitLines(ReadFile(m_recordFile))) {
        records.push_back(QJsonDocument::fromJson(QByteArray::fromStdString(line)).object());
    }
    return records;
}

std::vector<std::string> NotificationRecorder::bodies() const {
    std::vector<std::string> bodies;
    for (const QJsonObject& record : received()) {
        bodies.push_back(record.value(QStringLiteral("body")).toString().toStdString());
    }
    return bodies;
}

HungSecretService::HungSecretService(const std::string& address) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromStdString(address));
    m_process.setProcessEnvironment(environment);
    m_process.start(QStringLiteral(ZARVO_HUNG_SECRET_SERVICE), {});
    // From here on the name is owned, so calls to the Secret Service reach this process and hang,
    // where an unowned name would fail or start another service.
    if (FirstLine(m_process) != "ready") {
        throw std::runtime_error("the hung Secret Service did not start: " +
                                 m_process.readAllStandardError().toStdString());
    }
}

HungSecretService::~HungSecretService() {
    Stop(m_process);
}

}  // namespace zarvo::test
