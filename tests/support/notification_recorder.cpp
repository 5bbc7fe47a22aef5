// A small notification service for tests: owns org.freedesktop.Notifications on the session bus
// it is given, answers every Notify, and appends what it received to a file, one JSON object a
// line, before it answers. Prints "ready" once the name is owned.
// Usage: zarvo-notification-recorder <record file>
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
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
    return {{"width", width},
            {"height", height},
            {"rowStride", rowStride},
            {"hasAlpha", hasAlpha},
            {"bitsPerSample", bitsPerSample},
            {"channels", channels},
            {"bytes", static_cast<int>(bytes.size())}};
}

class NotificationService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    explicit NotificationService(QString recordFile) : recordFile_(std::move(recordFile)) {}

public slots:
    uint Notify(const QString& appName, uint replacesId, const QString& appIcon,
                const QString& summary, const QString& body, const QStringList& actions,
                const QVariantMap& hints, int expireTimeout) {
        QJsonObject record{{"appName", appName},
                           {"replacesId", static_cast<int>(replacesId)},
                           {"appIcon", appIcon},
                           {"summary", summary},
                           {"body", body},
                           {"actions", QJsonArray::fromStringList(actions)},
                           {"hints", QJsonArray::fromStringList(hints.keys())},
                           {"expireTimeout", expireTimeout}};
        if (hints.contains(QStringLiteral("image-data"))) {
            record.insert(QStringLiteral("image"), ImageData(hints.value("image-data")));
        }
        QFile file(recordFile_);
        if (file.open(QIODevice::Append)) {
            file.write(QJsonDocument(record).toJson(QJsonDocument::Compact) + '\n');
        }
        return ++lastId_;
    }

    QStringList GetCapabilities() { return {QStringLiteral("body")}; }

private:
    QString recordFile_;
    uint lastId_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <record file>\n", argv[0]);
        return 2;
    }
    NotificationService service(QString::fromLocal8Bit(argv[1]));
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &service,
                            QDBusConnection::ExportAllSlots) ||
        !bus.registerService(QStringLiteral("org.freedesktop.Notifications"))) {
        std::fprintf(stderr, "cannot own org.freedesktop.Notifications\n");
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    return application.exec();
}

#include "notification_recorder.moc"
