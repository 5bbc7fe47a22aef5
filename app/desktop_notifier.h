// Desktop notifications over D-Bus (org.freedesktop.Notifications), with the tray icon's
// message as the fallback where no notification service is on the bus.
#pragma once

#include <QDBusConnection>
#include <QImage>
#include <QString>

class QSystemTrayIcon;

namespace zarvo {

struct DesktopNotification {
    QString summary;
    QString body;
    QImage image;  // sent as the notification's image; none when null
};

// Asks the notification service on `bus` to show `notification`. Returns false when there is
// no bus, no service, or the service does not answer within `timeoutMs`.
bool SendDesktopNotification(const DesktopNotification& notification,
                             const QDBusConnection& bus = QDBusConnection::sessionBus(),
                             int timeoutMs = 5'000);

// Where a notification was shown.
enum class NotificationRoute {
    Bus,   // by the notification service
    Tray,  // as the tray icon's message
    None,  // nowhere: neither a service nor a notification area
};

// Shows `notification` through the notification service, or else as the message of `tray`
// (which may be null) when a notification area shows it.
NotificationRoute ShowDesktopNotification(const DesktopNotification& notification,
                                          QSystemTrayIcon* tray);

}  // namespace zarvo
