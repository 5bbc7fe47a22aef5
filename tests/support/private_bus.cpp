#include "tests/support/private_bus.h"

#include "tests/support/temp_workdir.h"

#include <QJsonDocument>
#include <QProcessEnvironment>

#include <stdexcept>

namespace zarvo::test {

namespace {

constexpr int kStartTimeoutMs = 10'000;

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
    while (!process.canReadLine()) {
        if (!process.waitForReadyRead(kStartTimeoutMs)) {
            return {};
        }
    }
    return process.readLine().trimmed();
}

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
    daemon_.setProcessChannelMode(QProcess::SeparateChannels);
    daemon_.start(QStringLiteral("dbus-daemon"),
                  {QStringLiteral("--nofork"), QStringLiteral("--print-address=1"),
                   QStringLiteral("--config-file=") + QString::fromStdString(config.string())});
    address_ = FirstLine(daemon_).toStdString();
    if (address_.empty()) {
        throw std::runtime_error("dbus-daemon did not start: " +
                                 daemon_.readAllStandardError().toStdString());
    }
}

PrivateSessionBus::~PrivateSessionBus() {
    Stop(daemon_);
}

NotificationRecorder::NotificationRecorder(const std::string& address,
                                           std::filesystem::path recordFile)
    : recordFile_(std::move(recordFile)) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromStdString(address));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process_.setProcessEnvironment(environment);
    process_.start(QStringLiteral(ZARVO_NOTIFICATION_RECORDER),
                   {QString::fromStdString(recordFile_.string())});
    if (FirstLine(process_) != "ready") {
        throw std::runtime_error("the notification recorder did not start: " +
                                 process_.readAllStandardError().toStdString());
    }
}

NotificationRecorder::~NotificationRecorder() {
    Stop(process_);
}

std::vector<QJsonObject> NotificationRecorder::received() const {
    std::vector<QJsonObject> records;
    for (const std::string& line : SplitLines(ReadFile(recordFile_))) {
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

}  // namespace zarvo::test
