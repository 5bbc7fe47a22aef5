// The program's place on the desktop beside its window: the tray icon with its picture, tip and
// menu, and the desktop notifications. The main window tells it the monitoring state and the
// notifications to show, and hears what the user asked for through the tray.
#pragma once

#include "monitor/monitoring_state.h"

#include <QIcon>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QSystemTrayIcon>

#include <memory>

class QMenu;

namespace zarvo {

class DesktopNotifier;
class SoundPlayer;
struct DesktopNotification;
enum class NotificationAction;

class DesktopIntegration : public QObject {
    Q_OBJECT
public:
    // Draws the tray icon from `appIcon`; a child of `parent`.
    DesktopIntegration(QIcon appIcon, QObject* parent);
    ~DesktopIntegration() override;

    // Shows the tray icon with its menu. "事件记录" is offered only with `historyAvailable`,
    // "立即刷新" while `monitoring`.
    void addTrayIcon(bool historyAvailable, bool monitoring);
    // Takes the tray icon and its menu away, at the exit.
    void removeTrayIcon();
    // Whether a hidden window can come back through the tray icon.
    bool canHideToTray() const;

    // The monitoring state: the tray tip's second line and the icon's picture.
    void showState(const QString& text, TrayLook look, int badgeCount);
    // One line per account with its state at the top of the tray menu; none for an empty list.
    void showAccountLines(const QStringList& lines);
    // "立即刷新" is offered while monitoring.
    void setRefreshEnabled(bool enabled);

    // The failing tasks in the tray menu, after the account lines: `names` (at most 10 are
    // shown, then "… 等 N 个" with N all of them), each an entry that leads to its task
    // (failingTaskChosen with its place in `names`); none for an empty list.
    void showFailingTasks(const QStringList& names);
    // "暂停提醒 1 小时", or while a pause lasts "恢复提醒".
    void showPaused(bool paused);

    // Plays the sound of a notification where the notification service does not. Not owned.
    void setSoundPlayer(SoundPlayer* player);

    // Shows `notification` through the notification service, or as the tray icon's message;
    // false when nothing could show it.
    bool notify(const DesktopNotification& notification);
    // Notifications wait for the notification service; none before the first was sent.
    bool hasWaitingNotifications() const;

signals:
    // The tray icon was clicked.
    void trayActivated(QSystemTrayIcon::ActivationReason reason);
    // Entries of the tray menu.
    void showWindowRequested();
    void refreshRequested();
    void historyRequested();
    void settingsRequested();
    void availabilityReportRequested();
    void exitRequested();
    // The failing task at `index` of the list shown was chosen in the tray menu.
    void failingTaskChosen(int index);
    // "暂停提醒 1 小时" or "恢复提醒".
    void pauseRequested();
    void resumeRequested();
    // The user chose `action` on the notification sent with `token`.
    void notificationAction(quint64 token, NotificationAction action);

private:
    void buildTrayMenu(bool historyAvailable, bool monitoring);

    const QIcon m_appIcon;
    // Made with the first notification, on the session bus of that moment.
    std::unique_ptr<DesktopNotifier> m_notifier;
    // A child of this object as well (found by its name "trayIcon"); deleted here first.
    std::unique_ptr<QSystemTrayIcon> m_trayIcon;
    std::unique_ptr<QMenu> m_trayMenu;
    QStringList m_accountLines;
    QStringList m_failingNames;
    bool m_paused = false;
    SoundPlayer* m_player = nullptr;
};

}  // namespace zarvo
