/*
 * Turns a notification into one blocking Notify call on a D-Bus connection and reports whether a
 * reply came back. The showing function tries that first and turns to the tray icon only after it
 * fails, so at most one of the two routes reports success. Nothing is kept between calls.
 */
#include "app/desktop_notifier.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QSystemTrayIcon>
#include <QVariantMap>

namespace zarvo {

namespace {

constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kInterface = "org.freedesktop.Notifications";
constexpr int kDefaultExpiry = -1;  // as the service sees fit

// The "image-data" hint: width, height, row stride, alpha, bits per sample, channels, bytes.
QDBusArgument ImageData(const QImage& image) {
    // Fixes the byte order and the 4 channels of 8 bits declared below, whatever format the image
    // came in; a 48 by 48 image gives a stride of 192 and 9216 bytes.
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

}  // namespace

bool SendDesktopNotification(const DesktopNotification& notification, const QDBusConnection& bus,
                             int timeoutMs) {
    if (!bus.isConnected()) {
        return false;
    }
    QVariantMap hints;
    if (!notification.image.isNull()) {
        hints.insert(QStringLiteral("image-data"),
                     QVariant::fromValue(ImageData(notification.image)));
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(QString::fromUtf8(kService), QString::fromUtf8(kPath),
                                       QString::fromUtf8(kInterface), QStringLiteral("Notify"));
    // Argument order and types form the method's signature, so the 0 must stay unsigned; as the
    // replaced id it asks for a new notification.
    call << QStringLiteral("Zarvo") << 0u << QStringLiteral("zarvo") << notification.summary
         << notification.body << QStringList() << hints << kDefaultExpiry;
    // Holds up the calling thread for up to timeoutMs; a timeout or a D-Bus error comes back as an
    // error message, hence false.
    const QDBusMessage reply = bus.call(call, QDBus::Block, timeoutMs);
    return reply.type() == QDBusMessage::ReplyMessage;
}

NotificationRoute ShowDesktopNotification(const DesktopNotification& notification,
                                          QSystemTrayIcon* tray) {
    if (SendDesktopNotification(notification)) {
        return NotificationRoute::Bus;
    }
    // The null test must come first, as callers may pass no tray icon.
    if (tray && tray->isVisible() && QSystemTrayIcon::isSystemTrayAvailable() &&
        QSystemTrayIcon::supportsMessages()) {
        tray->showMessage(notification.summary, notification.body,
                          QIcon(QPixmap::fromImage(notification.image)));
        return NotificationRoute::Tray;
    }
    return NotificationRoute::None;
}

}  // namespace zarvo
