/*
 * Keeps a tray icon with its menu and hands notifications to a notifier, turning what the user
 * picks into signals. addTrayIcon builds icon and menu, but the icon appears only with the first
 * showState, which gives it a picture. After that the menu is changed in place: methods find
 * entries again by object name, so those names tie them together. Without a tray the updates
 * change no menu, while notify can still reach the notification service.
 */
#include "desktop/desktop_integration.h"

#include "desktop/desktop_notifier.h"
#include "desktop/tray_icon.h"
#include "ui/plain_text.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>

namespace zarvo {

namespace {

// Only marked for translation here; showState looks it up when it runs, so the context
// "MainWindow" must be the same in both places.
constexpr const char* kTrayTip = QT_TRANSLATE_NOOP("MainWindow", "网站监视器 Zarvo [Quillfen]");

}  // namespace

DesktopIntegration::DesktopIntegration(QIcon appIcon, QObject* parent)
    : QObject(parent), m_appIcon(std::move(appIcon)) {
    setObjectName(QStringLiteral("desktopIntegration"));
}

DesktopIntegration::~DesktopIntegration() {
    // Members are destroyed in reverse order of declaration, which would delete the menu while the
    // icon still points to it; this call takes the icon first.
    removeTrayIcon();
}

void DesktopIntegration::addTrayIcon(bool historyAvailable, bool monitoring) {
    m_trayIcon = std::make_unique<QSystemTrayIcon>(this);
    m_trayIcon->setObjectName(QStringLiteral("trayIcon"));
    buildTrayMenu(historyAvailable, monitoring);
    // The icon does not take ownership of the menu, so m_trayMenu has to live as long as the icon
    // does.
    m_trayIcon->setContextMenu(m_trayMenu.get());
    connect(m_trayIcon.get(), &QSystemTrayIcon::activated, this,
            &DesktopIntegration::trayActivated);
}

void DesktopIntegration::removeTrayIcon() {
    m_trayIcon.reset();
    m_trayMenu.reset();
    // Forgotten together with the menu: otherwise a new menu given the same lines or names would
    // count them as already shown and stay without them.
    m_accountLines.clear();
    m_failingNames.clear();
}

bool DesktopIntegration::canHideToTray() const {
    return m_trayIcon && QSystemTrayIcon::isSystemTrayAvailable();
}

// Most tray hosts expect a menu, and some deliver no clicks at all without one.
void DesktopIntegration::buildTrayMenu(bool historyAvailable, bool monitoring) {
    m_trayMenu = std::make_unique<QMenu>();
    m_trayMenu->setObjectName(QStringLiteral("trayMenu"));
    // Translates the text once, when the menu is built, and forwards the click straight to a
    // signal of this object. The action is returned so that an entry can be disabled at once.
    const auto addEntry = [this](const char* text, const char* objectName, auto signal) {
        QAction* action = m_trayMenu->addAction(QCoreApplication::translate("MainWindow", text));
        action->setObjectName(QString::fromUtf8(objectName));
        connect(action, &QAction::triggered, this, signal);
        return action;
    };
    addEntry(QT_TRANSLATE_NOOP("MainWindow", "显示主窗口"), "actionTrayShow",
             &DesktopIntegration::showWindowRequested);
    addEntry(QT_TRANSLATE_NOOP("MainWindow", "立即刷新"), "actionTrayRefresh",
             &DesktopIntegration::refreshRequested)
        ->setEnabled(monitoring);
    addEntry(QT_TRANSLATE_NOOP("MainWindow", "事件记录"), "actionTrayHistory",
             &DesktopIntegration::historyRequested)
        ->setEnabled(historyAvailable);
    addEntry(QT_TRANSLATE_NOOP("MainWindow", "可用率报告…"), "actionTrayAvailabilityReport",
             &DesktopIntegration::availabilityReportRequested);
    addEntry(QT_TRANSLATE_NOOP("MainWindow", "设置…"), "actionTraySettings",
             &DesktopIntegration::settingsRequested);
    // The pause of every alert, and its end while it lasts.
    QAction* pause = m_trayMenu->addAction(QString());
    pause->setObjectName(QStringLiteral("actionTrayPause"));
    // Reads m_paused at the click and not when the menu is built, so one entry serves both
    // directions.
    connect(pause, &QAction::triggered, this,
            [this] { m_paused ? emit resumeRequested() : emit pauseRequested(); });
    // Gives the entry its text, finding it by the name set above; a pause begun before this menu
    // existed shows here too.
    showPaused(m_paused);
    addEntry(QT_TRANSLATE_NOOP("MainWindow", "退出"), "actionTrayExit",
             &DesktopIntegration::exitRequested);
}

// A state told while there is no icon is not kept, so it has to be told again after addTrayIcon.
void DesktopIntegration::showState(const QString& text, TrayLook look, int badgeCount) {
    if (!m_trayIcon) {
        return;
    }
    m_trayIcon->setIcon(DrawTrayIcon(m_appIcon, look, badgeCount));
    m_trayIcon->setToolTip(PlainToolTip(QCoreApplication::translate("MainWindow", kTrayTip) +
                                        QLatin1Char('\n') + text));
    m_trayIcon->setProperty("trayLook", static_cast<int>(look));
    m_trayIcon->show();  // once it has a picture; no-op after the first time
}

// The lines are disabled entries, named actionTrayAccount, before a separator.
void DesktopIntegration::showAccountLines(const QStringList& lines) {
    if (!m_trayMenu || lines == m_accountLines) {
        return;
    }
    m_accountLines = lines;
    for (QAction* old : m_trayMenu->findChildren<QAction*>(QStringLiteral("actionTrayAccount"))) {
        // Removing alone is not enough: the entry would stay a child of the menu and be found by
        // name again next time.
        m_trayMenu->removeAction(old);
        delete old;
    }
    if (auto* separator = m_trayMenu->findChild<QAction*>(QStringLiteral("actionTrayAccounts"))) {
        m_trayMenu->removeAction(separator);
        delete separator;
    }
    if (lines.isEmpty()) {
        return;
    }
    // Read after the old lines are gone, so it is the first failing task or else the first fixed
    // entry. Inserting each line before it keeps their order: "A" and "B" give A, B, separator,
    // then the rest.
    QAction* first = m_trayMenu->actions().value(0);
    for (const QString& line : lines) {
        auto* entry = new QAction(line, m_trayMenu.get());
        entry->setObjectName(QStringLiteral("actionTrayAccount"));
        entry->setEnabled(false);
        m_trayMenu->insertAction(first, entry);
    }
    auto* separator = new QAction(m_trayMenu.get());
    separator->setObjectName(QStringLiteral("actionTrayAccounts"));
    separator->setSeparator(true);
    m_trayMenu->insertAction(first, separator);
}

void DesktopIntegration::setRefreshEnabled(bool enabled) {
    if (m_trayMenu) {
        // buildTrayMenu adds this entry to every menu, so the result is used without a null check;
        // the name must match in both places.
        m_trayMenu->findChild<QAction*>(QStringLiteral("actionTrayRefresh"))->setEnabled(enabled);
    }
}

// The failing tasks are entries named actionTrayTask (and actionTrayMoreTasks), after the account
// lines and before the first entry, with a separator of their own.
void DesktopIntegration::showFailingTasks(const QStringList& names) {
    if (!m_trayMenu || names == m_failingNames) {
        return;
    }
    m_failingNames = names;
    for (const char* name : {"actionTrayTask", "actionTrayMoreTasks", "actionTrayTasks"}) {
        for (QAction* old : m_trayMenu->findChildren<QAction*>(QString::fromUtf8(name))) {
            m_trayMenu->removeAction(old);
            delete old;
        }
    }
    if (names.isEmpty()) {
        return;
    }
    // Inserting before the first fixed entry puts the tasks below the account lines, whichever of
    // the two lists changed last.
    QAction* before = m_trayMenu->findChild<QAction*>(QStringLiteral("actionTrayShow"));
    constexpr int kShown = 10;
    for (int i = 0; i < names.size() && i < kShown; ++i) {
        // A task's name as it stands: '&' would mark a shortcut, a tab start one's text.
        QString text = names[i];
        // "R&D" becomes "R&&D", which the menu shows as "R&D".
        text.replace(QLatin1Char('&'), QStringLiteral("&&")).replace(QLatin1Char('\t'), u' ');
        auto* entry = new QAction(text, m_trayMenu.get());
        entry->setObjectName(QStringLiteral("actionTrayTask"));
        // A changed list replaces all these entries, so the captured index fits the names last
        // shown.
        connect(entry, &QAction::triggered, this, [this, i] { emit failingTaskChosen(i); });
        m_trayMenu->insertAction(before, entry);
    }
    // With 12 names there are ten entries and this disabled one saying 12: the total, not the two
    // left out.
    if (names.size() > kShown) {
        auto* more =
            new QAction(QCoreApplication::translate("MainWindow", "… 等 %1 个").arg(names.size()),
                        m_trayMenu.get());
        more->setObjectName(QStringLiteral("actionTrayMoreTasks"));
        more->setEnabled(false);
        m_trayMenu->insertAction(before, more);
    }
    auto* separator = new QAction(m_trayMenu.get());
    separator->setObjectName(QStringLiteral("actionTrayTasks"));
    separator->setSeparator(true);
    m_trayMenu->insertAction(before, separator);
}

void DesktopIntegration::showPaused(bool paused) {
    // Stored even without a menu, because buildTrayMenu starts from it.
    m_paused = paused;
    if (!m_trayMenu) {
        return;
    }
    if (auto* pause = m_trayMenu->findChild<QAction*>(QStringLiteral("actionTrayPause"))) {
        pause->setText(paused ? QCoreApplication::translate("MainWindow", "恢复提醒")
                              : QCoreApplication::translate("MainWindow", "暂停提醒 1 小时"));
    }
}

void DesktopIntegration::setSoundPlayer(SoundPlayer* player) {
    // Kept for a notifier that notify has yet to create; an existing one is switched at once.
    m_player = player;
    if (m_notifier) {
        m_notifier->setSoundPlayer(player);
    }
}

bool DesktopIntegration::notify(const DesktopNotification& notification) {
    if (!m_notifier) {
        m_notifier = std::make_unique<DesktopNotifier>();
        m_notifier->setSoundPlayer(m_player);
        connect(m_notifier.get(), &DesktopNotifier::actionInvoked, this,
                &DesktopIntegration::notificationAction);
    }
    // True means that a route took the notification, not that it was seen: an error answer from
    // the service comes later and does not reach the caller.
    return m_notifier->show(notification, m_trayIcon.get()) != NotificationRoute::None;
}

bool DesktopIntegration::hasWaitingNotifications() const {
    return m_notifier && m_notifier->hasWaiting();
}

}  // namespace zarvo
