// Desktop notifications over D-Bus (org.freedesktop.Notifications), with the tray icon's
// message as the fallback where no notification service is on the bus. Nothing here waits for
// the notification service: a busy or hung one never holds up the window.
#pragma once

#include <QDBusConnection>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>

#include "sound/sound_player.h"

#include <optional>
#include <vector>

class QDBusServiceWatcher;
class QSystemTrayIcon;

namespace zarvo {

struct DesktopNotification {
    QString summary;
    QString body;  // plain text
    QImage image;  // sent as the notification's image; none when null
    // Offers "查看", "静音 1 小时" and the click on it (查看) where the service has actions; an
    // action invoked is handed back with `token`.
    bool offersActions = false;
    quint64 token = 0;
    // Sounds with the notification (its "sound-name" or "sound-file" hint) where the service
    // plays sounds; otherwise the notifier's player plays it as the notification goes out.
    std::optional<Sound> sound;
};

// What the user chose on a notification.
enum class NotificationAction {
    View,      // "查看", or a click on the notification
    MuteHour,  // "静音 1 小时"
};

// Where a notification was shown.
enum class NotificationRoute {
    Bus,   // handed to the notification service
    Tray,  // as the tray icon's message
    None,  // nowhere: neither a service nor a notification area
};

// `text` with '&', '<' and '>' written as entities, for a service that reads bodies as markup.
QString EscapeBodyMarkup(const QString& text);

// Sends notifications to the notification service of one bus for the program's run. It asks
// each owner of the service's name once, without waiting, whether it reads bodies as markup
// ("body-markup"), and asks again when the name changes hands; bodies are escaped for a service
// that does and sent as they are to one that does not.
class DesktopNotifier : public QObject {
    Q_OBJECT
public:
    explicit DesktopNotifier(const QDBusConnection& bus = QDBusConnection::sessionBus(),
                             QObject* parent = nullptr);
    ~DesktopNotifier() override;

    // Hands `notification` to the notification service when the bus daemon says the service's
    // name has an owner, without waiting for the service (until its capabilities are known the
    // notification waits here); an error answer later shows it as the message of `tray`. With no
    // service it is shown as the message of `tray` (which may be null) when a notification area
    // shows it.
    NotificationRoute show(const DesktopNotification& notification, QSystemTrayIcon* tray);

    // Whether the current owner reads bodies as markup; nothing while not yet known.
    std::optional<bool> bodyMarkup() const {
        return m_capabilities ? std::optional<bool>(m_capabilities->bodyMarkup) : std::nullopt;
    }
    // Plays the sound of a notification where the service does not; none: such a sound is not
    // played. Not owned.
    void setSoundPlayer(SoundPlayer* player) { m_player = player; }
    // Notifications wait for the service's capabilities.
    bool hasWaiting() const { return !m_waiting.empty(); }

signals:
    // The user chose `action` on the notification sent with `token`.
    void actionInvoked(quint64 token, NotificationAction action);

private slots:
    void onActionInvoked(uint id, const QString& actionKey);
    void onNotificationClosed(uint id, uint reason);

private:
    struct Waiting {
        DesktopNotification notification;
        QPointer<QSystemTrayIcon> tray;
    };
    // What the current owner of the service said it can do.
    struct Capabilities {
        bool bodyMarkup = false;
        bool actions = false;
        bool sound = false;
    };

    void ownerChanged(const QString& newOwner);
    void askCapabilities();
    void capabilitiesAnswered(const QStringList& capabilities);
    void send(const DesktopNotification& notification, QSystemTrayIcon* tray);
    void showOnTray(const DesktopNotification& notification, QSystemTrayIcon* tray);
    void playSound(const DesktopNotification& notification);

    QDBusConnection m_bus;
    QDBusServiceWatcher* m_watcher = nullptr;
    int m_owner = 0;  // counts the owners seen, so an answer of an earlier one is dropped
    bool m_asking = false;
    std::optional<Capabilities> m_capabilities;
    std::vector<Waiting> m_waiting;
    SoundPlayer* m_player = nullptr;
    // The tokens of the notifications with actions that are on show, by the service's id; the
    // oldest go first beyond a few dozen.
    std::vector<std::pair<uint, quint64>> m_tokens;
};

}  // namespace zarvo
