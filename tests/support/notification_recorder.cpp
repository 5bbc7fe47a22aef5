// A small notification service for tests: owns org.freedesktop.Notifications on the session bus
// it is given, answers every Notify, and appends what it received to a file, one JSON object a
// line, before it answers; each GetCapabilities adds a line to "<record file>.capabilities".
// Prints "ready" once the name is owned. Its kind says how it answers:
//   plain   capabilities "body": bodies are plain text (the default)
//   markup  capabilities "body" and "body-markup"
//   silent  records Notify and GetCapabilities but never answers them, as a hung service
//   actions capabilities "body" and "actions"
//   actions-sound  capabilities "body", "actions" and "sound"
// Each record holds the notification's id, and the values of its "sound-name" and "sound-file"
// hints where it has them. The object /test (interface org.zarvo.TestControl) has Invoke(id,
// key), which sends ActionInvoked(id, key) from the service, as a click on an action would.
// GetServerInformation is always answered: a caller that waits for it knows that everything it
// sent before has been recorded.
// Usage: zarvo-notification-recorder <record file> [plain|markup|silent|actions|actions-sound]
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMetaType>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include <cstdio>

namespace {

// The "image-data" hint as far as tests look at it.
QJsonObject ImageData(const QVariant& hint) {
    const auto argument = hint.value<QDBusArgument>();
    int width = 0;
    int height = 0;
    int rowStride = 0;
    bool hasAlpha = false;
    int bitsPerSample = 0;
    int channels = 0;
    QByteArray bytes;
    argument.beginStructure();
    argument >> width >> height >> rowStride >> hasAlpha >> bitsPerSample >> channels >> bytes;
    argument.endStructure();
    return {{QStringLiteral("width"), width},
            {QStringLiteral("height"), height},
            {QStringLiteral("rowStride"), rowStride},
            {QStringLiteral("hasAlpha"), hasAlpha},
            {QStringLiteral("bitsPerSample"), bitsPerSample},
            {QStringLiteral("channels"), channels},
            {QStringLiteral("bytes"), static_cast<int>(bytes.size())}};
}

void AppendLine(const QString& fileName, const QByteArray& line) {
    QFile file(fileName);
    if (file.open(QIODevice::Append)) {
        file.write(line + '\n');
    }
}

class NotificationService : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    NotificationService(QString recordFile, QString kind)
        : m_recordFile(std::move(recordFile)), m_kind(std::move(kind)) {}

public slots:
    uint Notify(const QString& appName, uint replacesId, const QString& appIcon,
                const QString& summary, const QString& body, const QStringList& actions,
                const QVariantMap& hints, int expireTimeout) {
        QJsonObject record{{QStringLiteral("appName"), appName},
                           {QStringLiteral("replacesId"), static_cast<int>(replacesId)},
                           {QStringLiteral("appIcon"), appIcon},
                           {QStringLiteral("summary"), summary},
                           {QStringLiteral("body"), body},
                           {QStringLiteral("actions"), QJsonArray::fromStringList(actions)},
                           {QStringLiteral("hints"), QJsonArray::fromStringList(hints.keys())},
                           {QStringLiteral("expireTimeout"), expireTimeout}};
        for (const QString& hint : {QStringLiteral("sound-name"), QStringLiteral("sound-file")}) {
            if (hints.contains(hint)) {
                record.insert(hint, hints.value(hint).toString());
            }
        }
        record.insert(QStringLiteral("id"), static_cast<int>(m_lastId + 1));
        if (hints.contains(QStringLiteral("image-data"))) {
            record.insert(QStringLiteral("image"),
                          ImageData(hints.value(QStringLiteral("image-data"))));
        }
        AppendLine(m_recordFile, QJsonDocument(record).toJson(QJsonDocument::Compact));
        neverAnswerIfSilent();
        return ++m_lastId;
    }

    QStringList GetCapabilities() {
        AppendLine(m_recordFile + QStringLiteral(".capabilities"), "GetCapabilities");
        neverAnswerIfSilent();
        if (m_kind == QStringLiteral("markup")) {
            return {QStringLiteral("body"), QStringLiteral("body-markup")};
        }
        if (m_kind == QStringLiteral("actions")) {
            return {QStringLiteral("body"), QStringLiteral("actions")};
        }
        if (m_kind == QStringLiteral("actions-sound")) {
            return {QStringLiteral("body"), QStringLiteral("actions"), QStringLiteral("sound")};
        }
        return {QStringLiteral("body")};
    }

    QString GetServerInformation(QString& vendor, QString& version, QString& specVersion) {
        vendor = QStringLiteral("Zarvo tests");
        version = QStringLiteral("1");
        specVersion = QStringLiteral("1.2");
        return QStringLiteral("zarvo-notification-recorder");
    }

private:
    void neverAnswerIfSilent() {
        if (m_kind == QStringLiteral("silent")) {
            setDelayedReply(true);
        }
    }

    QString m_recordFile;
    QString m_kind;
    uint m_lastId = 0;
};

// Sends the service's ActionInvoked signal, as a click on an action would.
class TestControl : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.zarvo.TestControl")
public slots:
    void Invoke(uint id, const QString& actionKey) {
        QDBusMessage signal = QDBusMessage::createSignal(
            QStringLiteral("/org/freedesktop/Notifications"),
            QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("ActionInvoked"));
        signal << id << actionKey;
        QDBusConnection::sessionBus().send(signal);
    }
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr,
                     "usage: %s <record file> [plain|markup|silent|actions|actions-sound]\n",
                     argv[0]);
        return 2;
    }
    NotificationService service(
        QString::fromLocal8Bit(argv[1]),
        argc == 3 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("plain"));
    TestControl control;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &service,
                            QDBusConnection::ExportAllSlots) ||
        !bus.registerObject(QStringLiteral("/test"), &control, QDBusConnection::ExportAllSlots) ||
        !bus.registerService(QStringLiteral("org.freedesktop.Notifications"))) {
        std::fprintf(stderr, "cannot own org.freedesktop.Notifications\n");
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    return application.exec();
}

#include "notification_recorder.moc"
