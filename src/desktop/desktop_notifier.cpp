/*
 * Sends notifications to the desktop's notification service with asynchronous D-Bus calls and
 * falls back to the tray icon's message. show asks the bus daemon whether the service has an
 * owner, then sends at once or queues in m_waiting until the capabilities are known. The queue is
 * emptied by capabilitiesAnswered, or onto the tray by ownerChanged when the service leaves.
 * m_owner numbers the owners, so a late answer can be matched to the one that was asked. Ids from
 * the answers are paired with the callers' tokens, which turns the service's signals into
 * actionInvoked.
 */
#include "desktop/desktop_notifier.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QSystemTrayIcon>
#include <QVariantMap>

#include <algorithm>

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
    // This format fixes the bytes as R, G, B, A on any machine, which is what the constants below
    // declare: alpha present, 8 bits, 4 channels. A 48 by 48 image has a row stride of 192 and
    // 9216 bytes.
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
    // Without a connection there is no daemon to ask, and a failed query reads as false; both lead
    // to the tray.
    const QDBusConnectionInterface* daemon = bus.isConnected() ? bus.interface() : nullptr;
    return daemon && daemon->isServiceRegistered(QString::fromUtf8(kService)).value();
}

bool ShowOnTray(const DesktopNotification& notification, QSystemTrayIcon* tray) {
    // An icon that has not been shown yet counts as no tray, so nothing is reported as shown when
    // no message could appear.
    if (!tray || !tray->isVisible() || !QSystemTrayIcon::isSystemTrayAvailable() ||
        !QSystemTrayIcon::supportsMessages()) {
        return false;
    }
    tray->showMessage(notification.summary, notification.body,
                      QIcon(QPixmap::fromImage(notification.image)));
    return true;
}

// Where a notification goes when the service is there or not; sends it with `send`.
template <typename Send>
NotificationRoute Route(const QDBusConnection& bus, Send send) {
    if (HasNotificationService(bus)) {
        // Runs before Route returns, so `send` may capture the caller's locals by reference.
        send();
        return NotificationRoute::Bus;
    }
    return NotificationRoute::None;
}

// The action keys of a notification: the click on it, 查看 and 静音 1 小时.
constexpr const char* kDefaultAction = "default";
constexpr const char* kViewAction = "view";
// These keys go out with the notification and come back in onActionInvoked, which compares against
// the same constants.
constexpr const char* kMuteHourAction = "mute-hour";
// How many notifications with actions are remembered.
constexpr std::size_t kRememberedTokens = 64;

}  // namespace

// Goes through the source once, so the '&' of an entity just written is not escaped again; chained
// replacements would have to treat '&' first.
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
    // Without a bus there is no watcher and nothing is asked; show then finds no service and uses
    // the tray.
    if (!m_bus.isConnected()) {
        return;
    }
    m_watcher = new QDBusServiceWatcher(QString::fromUtf8(kService), m_bus,
                                        QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(m_watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString& newOwner) {
                ownerChanged(newOwner);
            });
    // Signals from the bus are bound by signature text, so the slots' names and parameter types
    // must match these strings. A mismatch shows only when the program runs, not when it is built.
    m_bus.connect(QString::fromUtf8(kService), QString::fromUtf8(kPath),
                  QString::fromUtf8(kInterface), QStringLiteral("ActionInvoked"), this,
                  SLOT(onActionInvoked(uint, QString)));
    m_bus.connect(QString::fromUtf8(kService), QString::fromUtf8(kPath),
                  QString::fromUtf8(kInterface), QStringLiteral("NotificationClosed"), this,
                  SLOT(onNotificationClosed(uint, uint)));
    askCapabilities();
}

DesktopNotifier::~DesktopNotifier() = default;

NotificationRoute DesktopNotifier::show(const DesktopNotification& notification,
                                        QSystemTrayIcon* tray) {
    const NotificationRoute route = Route(m_bus, [&] {
        if (m_capabilities) {
            send(notification, tray);
            return;
        }
        // The tray is held by a QPointer, which turns null if the icon is deleted before the queue
        // is emptied.
        m_waiting.push_back({.notification = notification, .tray = tray});
        // Does nothing while a question is open; it asks again if an earlier one ended with nobody
        // there.
        askCapabilities();
    });
    if (route == NotificationRoute::Bus) {
        return route;
    }
    if (!ShowOnTray(notification, tray)) {
        return NotificationRoute::None;
    }
    playSound(notification);
    return NotificationRoute::Tray;
}

// For notifications that never went out to the service, whose sound is therefore still due. The
// free ShowOnTray shows the message without playing anything.
void DesktopNotifier::showOnTray(const DesktopNotification& notification, QSystemTrayIcon* tray) {
    if (ShowOnTray(notification, tray)) {
        playSound(notification);
    }
}

void DesktopNotifier::playSound(const DesktopNotification& notification) {
    if (notification.sound && m_player) {
        m_player->play(*notification.sound);
    }
}

// Sends Notify without waiting; an error answer shows the notification on the tray instead.
void DesktopNotifier::send(const DesktopNotification& notification, QSystemTrayIcon* tray) {
    // Both callers have the capabilities set by now; the default would mean plain text, no actions
    // and no sound.
    const Capabilities capabilities = m_capabilities.value_or(Capabilities{});
    QVariantMap hints;
    if (!notification.image.isNull()) {
        hints.insert(QStringLiteral("image-data"),
                     QVariant::fromValue(ImageData(notification.image)));
    }
    // A sound file wins over a sound name. Only one side sounds: the service through a hint, or
    // the player in the other branch.
    if (notification.sound && capabilities.sound) {
        if (notification.sound->file.empty()) {
            hints.insert(QStringLiteral("sound-name"),
                         QString::fromStdString(notification.sound->name));
        } else {
            hints.insert(QStringLiteral("sound-file"),
                         QString::fromStdString(notification.sound->file));
        }
    } else {
        playSound(notification);
    }
    QStringList actions;
    const bool withActions = notification.offersActions && capabilities.actions;
    if (withActions) {
        const QString view = QCoreApplication::translate("MainWindow", "查看");
        // The list alternates key and label, so three actions make six strings; the plain click
        // shares the label of 查看.
        actions << QString::fromUtf8(kDefaultAction) << view << QString::fromUtf8(kViewAction)
                << view << QString::fromUtf8(kMuteHourAction)
                << QCoreApplication::translate("MainWindow", "静音 1 小时");
    }
    QDBusMessage call = MethodCall("Notify");
    // The order and types are the method's signature: 0u has to be unsigned, and it asks for a new
    // notification instead of replacing one.
    call << QStringLiteral("Zarvo") << 0u << QStringLiteral("zarvo") << notification.summary
         << (capabilities.bodyMarkup ? EscapeBodyMarkup(notification.body) : notification.body)
         << actions << hints << kDefaultExpiry;
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    // The answer arrives after this method has returned, so the notification is copied, the tray
    // is guarded and the owner's number is the one at sending.
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, watcher, withActions, notification, owner = m_owner,
             tray = QPointer<QSystemTrayIcon>(tray)] {
                watcher->deleteLater();
                const QDBusPendingReply<uint> reply = *watcher;
                if (reply.isError()) {
                    DesktopNotification onTray = notification;
                    onTray.sound.reset();  // it sounded as it went out, or the service has it
                    ShowOnTray(onTray, tray.data());
                    return;
                }
                // Ids belong to the service that gave them, so an answer that arrives after a
                // change of owner is not recorded.
                if (withActions && owner == m_owner) {
                    m_tokens.emplace_back(reply.value(), notification.token);
                    // New pairs go to the back, so the 65th pushes out the oldest and 64 remain.
                    if (m_tokens.size() > kRememberedTokens) {
                        m_tokens.erase(m_tokens.begin());
                    }
                }
            });
}

void DesktopNotifier::onActionInvoked(uint id, const QString& actionKey) {
    const auto found = std::ranges::find(m_tokens, id, &std::pair<uint, quint64>::first);
    // An id not remembered here can be another program's notification, or one already dropped from
    // the list.
    if (found == m_tokens.end()) {
        return;
    }
    const quint64 token = found->second;
    // The pair is left in place; onNotificationClosed removes it.
    if (actionKey == QString::fromUtf8(kDefaultAction) ||
        actionKey == QString::fromUtf8(kViewAction)) {
        emit actionInvoked(token, NotificationAction::View);
    } else if (actionKey == QString::fromUtf8(kMuteHourAction)) {
        emit actionInvoked(token, NotificationAction::MuteHour);
    }
}

void DesktopNotifier::onNotificationClosed(uint id, uint) {
    std::erase_if(m_tokens, [id](const auto& entry) { return entry.first == id; });
}

void DesktopNotifier::ownerChanged(const QString& newOwner) {
    // Comes first so that open questions carry an old number: one asked as owner 0 is ignored once
    // this is 1.
    ++m_owner;
    // The ignored answer will not clear this flag, and askCapabilities would return early for the
    // new owner if it stayed set.
    m_asking = false;
    m_capabilities.reset();
    // With a new owner the queue is kept and goes out once that owner has answered.
    if (!newOwner.isEmpty()) {
        askCapabilities();
        return;
    }
    // The service went away before it could take what waits for it.
    m_tokens.clear();
    std::vector<Waiting> waiting;
    // The member is empty before the loop starts, so anything queued meanwhile cannot disturb the
    // iteration.
    waiting.swap(m_waiting);
    for (const Waiting& item : waiting) {
        showOnTray(item.notification, item.tray.data());
    }
}

// Asks the current owner once; the answer comes back later.
void DesktopNotifier::askCapabilities() {
    if (m_asking || m_capabilities) {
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
        // With something waiting, this error is handled like the others below: the queue is sent,
        // and each failed send then ends up on the tray.
        if (reply.isError() && m_waiting.empty() &&
            reply.error().type() == QDBusError::ServiceUnknown) {
            m_asking = false;  // nobody there yet: the next owner is asked when it comes
            return;
        }
        // An error, a timeout included, becomes an empty list: plain bodies, no actions, and
        // sounds left to the player.
        capabilitiesAnswered(reply.isError() ? QStringList() : reply.value());
    });
}

void DesktopNotifier::capabilitiesAnswered(const QStringList& capabilities) {
    // Set before the queue goes out, because send reads it; from here on show sends directly.
    m_capabilities = Capabilities{
        .bodyMarkup = capabilities.contains(QStringLiteral("body-markup")),
        .actions = capabilities.contains(QStringLiteral("actions")),
        .sound = capabilities.contains(QStringLiteral("sound")),
    };
    std::vector<Waiting> waiting;
    waiting.swap(m_waiting);
    for (const Waiting& item : waiting) {
        send(item.notification, item.tray.data());
    }
}

}  // namespace zarvo
