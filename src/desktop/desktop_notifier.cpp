#include "desktop/desktop_notifier.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QSystemTrayIcon>
#include <QVariantMap>

namespace zarvo {

namespace {

constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kInterface = "org.freedesktop.Notifications";
constexpr int kDefaultExpiry = -1;  // as the service sees fit
// A service that has not told its capabilities by then is taken to read plain text.
constexpr int kCapabilitiesTimeoutMs = 2'000;

QDBusMessage MethodCall(const char* method) {
    return QDBusMessage::createMethodCall(QString::fromUtf8(kService), QString::fromUtf8(kPath),
                                          QString::fromUtf8(kInterface), QString::fromUtf8(method));
}

// The "image-data" hint: width, height, row stride, alpha, bits per sample, channels, bytes.
QDBusArgument ImageData(const QImage& image) {
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    QDBusArgument argument;
    argument.beginStructure();
    argument << rgba.width() << rgba.height() << static_cast<int>(rgba.bytesPerLine()) << true << 8
             << 4
             << QByteArray(reinterpret_cast<const char*>(rgba.constBits()),
                           static_cast<qsizetype>(rgba.sizeInBytes()));
    argument.endStructure();
    return argument;
}

// Whether the bus daemon names an owner of the notification service. The daemon answers this
// itself, however the service is doing.
bool HasNotificationService(const QDBusConnection& bus) {
    const QDBusConnectionInterface* daemon = bus.isConnected() ? bus.interface() : nullptr;
    return daemon && daemon->isServiceRegistered(QString::fromUtf8(kService)).value();
}

bool ShowOnTray(const DesktopNotification& notification, QSystemTrayIcon* tray) {
    if (!tray || !tray->isVisible() || !QSystemTrayIcon::isSystemTrayAvailable() ||
        !QSystemTrayIcon::supportsMessages()) {
        return false;
    }
    tray->showMessage(notification.summary, notification.body,
                      QIcon(QPixmap::fromImage(notification.image)));
    return true;
}

// Sends Notify without waiting; an error answer shows the notification on the tray instead.
void SendNotify(const QDBusConnection& bus, const DesktopNotification& notification,
                bool bodyMarkup, QSystemTrayIcon* tray) {
    QVariantMap hints;
    if (!notification.image.isNull()) {
        hints.insert(QStringLiteral("image-data"),
                     QVariant::fromValue(ImageData(notification.image)));
    }
    QDBusMessage call = MethodCall("Notify");
    call << QStringLiteral("Zarvo") << 0u << QStringLiteral("zarvo") << notification.summary
         << (bodyMarkup ? EscapeBodyMarkup(notification.body) : notification.body) << QStringList()
         << hints << kDefaultExpiry;
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [watcher, notification, tray = QPointer<QSystemTrayIcon>(tray)] {
                         if (watcher->isError()) {
                             ShowOnTray(notification, tray.data());
                         }
                         watcher->deleteLater();
                     });
}

// Where a notification goes when the service is there or not; sends it with `send`.
template <typename Send>
NotificationRoute Route(const QDBusConnection& bus, const DesktopNotification& notification,
                        QSystemTrayIcon* tray, Send send) {
    if (HasNotificationService(bus)) {
        send();
        return NotificationRoute::Bus;
    }
    return ShowOnTray(notification, tray) ? NotificationRoute::Tray : NotificationRoute::None;
}

}  // namespace

QString EscapeBodyMarkup(const QString& text) {
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        if (c == u'&') {
            escaped += QStringLiteral("&amp;");
        } else if (c == u'<') {
            escaped += QStringLiteral("&lt;");
        } else if (c == u'>') {
            escaped += QStringLiteral("&gt;");
        } else {
            escaped += c;
        }
    }
    return escaped;
}

DesktopNotifier::DesktopNotifier(const QDBusConnection& bus, QObject* parent)
    : QObject(parent), m_bus(bus) {
    if (!m_bus.isConnected()) {
        return;
    }
    m_watcher = new QDBusServiceWatcher(QString::fromUtf8(kService), m_bus,
                                        QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(m_watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString& newOwner) {
                ownerChanged(newOwner);
            });
    askCapabilities();
}

DesktopNotifier::~DesktopNotifier() = default;

NotificationRoute DesktopNotifier::show(const DesktopNotification& notification,
                                        QSystemTrayIcon* tray) {
    return Route(m_bus, notification, tray, [&] {
        if (m_bodyMarkup) {
            SendNotify(m_bus, notification, *m_bodyMarkup, tray);
            return;
        }
        m_waiting.push_back({.notification = notification, .tray = tray});
        askCapabilities();
    });
}

void DesktopNotifier::ownerChanged(const QString& newOwner) {
    ++m_owner;
    m_asking = false;
    m_bodyMarkup.reset();
    if (!newOwner.isEmpty()) {
        askCapabilities();
        return;
    }
    // The service went away before it could take what waits for it.
    std::vector<Waiting> waiting;
    waiting.swap(m_waiting);
    for (const Waiting& item : waiting) {
        ShowOnTray(item.notification, item.tray.data());
    }
}

// Asks the current owner once; the answer comes back later.
void DesktopNotifier::askCapabilities() {
    if (m_asking || m_bodyMarkup) {
        return;
    }
    m_asking = true;
    const int owner = m_owner;
    auto* watcher = new QDBusPendingCallWatcher(
        m_bus.asyncCall(MethodCall("GetCapabilities"), kCapabilitiesTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, owner] {
        watcher->deleteLater();
        if (owner != m_owner) {
            return;  // an earlier owner's answer
        }
        const QDBusPendingReply<QStringList> reply = *watcher;
        if (reply.isError() && m_waiting.empty() &&
            reply.error().type() == QDBusError::ServiceUnknown) {
            m_asking = false;  // nobody there yet: the next owner is asked when it comes
            return;
        }
        capabilitiesAnswered(reply.isError() ? QStringList() : reply.value());
    });
}

void DesktopNotifier::capabilitiesAnswered(const QStringList& capabilities) {
    m_bodyMarkup = capabilities.contains(QStringLiteral("body-markup"));
    std::vector<Waiting> waiting;
    waiting.swap(m_waiting);
    for (const Waiting& item : waiting) {
        SendNotify(m_bus, item.notification, *m_bodyMarkup, item.tray.data());
    }
}

}  // namespace zarvo
