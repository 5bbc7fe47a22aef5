// Waiting, in tests, for what the session does off the user-interface thread: the event loop
// turns until no transfer runs, no answer waits for its turn, no held-back tick waits and the
// history has written what it was handed.
#pragma once

#include "session/history_feed.h"
#include "session/monitoring_session.h"
#include "window/account_monitor.h"
#include "window/zarvo_dlg.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <chrono>
#include <thread>

namespace zarvo::test {

// Turns the event loop `rounds` times without waiting: queued work, held-back ticks, layout and
// paint.
inline void ProcessEvents(int rounds = 5) {
    for (int i = 0; i < rounds; ++i) {
        QCoreApplication::processEvents();
    }
}

// Turns the event loop until `history` has written everything handed to it and told the
// outcome, or `limit` has passed; true when settled.
inline bool Settle(HistoryFeed& history,
                   std::chrono::milliseconds limit = std::chrono::seconds(100)) {
    const QDeadlineTimer deadline(limit);
    while (!history.isSettled() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return history.isSettled();
}

// Turns the event loop until `session` is settled or `limit` has passed; true when settled.
inline bool Settle(MonitoringSession& session,
                   std::chrono::milliseconds limit = std::chrono::seconds(100)) {
    const QDeadlineTimer deadline(limit);
    while (!session.isSettled() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ProcessEvents();
    // What the session handed to its history is written, and the windows have been told.
    if (session.history() && !Settle(*session.history(), limit)) {
        return false;
    }
    return session.isSettled();
}

// The same for the window's sessions (the main account's and every further account's), and the
// notifications it waits to send.
inline bool Settle(CZarvoDlg& dialog, std::chrono::milliseconds limit = std::chrono::seconds(100)) {
    bool settled = Settle(dialog.session(), limit);
    for (const auto& further : dialog.furtherAccounts()) {
        settled = Settle(further->session(), limit) && settled;
    }
    settled = Settle(dialog.session(), limit) && settled;
    const QDeadlineTimer deadline(std::chrono::seconds(5));
    while (dialog.hasWaitingNotifications() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return settled;
}

}  // namespace zarvo::test
