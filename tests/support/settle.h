// Waiting, in tests, for what runs asynchronously: the event loop turns until no transfer runs, no
// answer waits for its turn, no held-back tick waits and the history has written what it was
// handed; or until a condition of the test's own holds (the keyring, a D-Bus reply). Qt Core
// only: the window's overload is a template, so that the session's tests need no widget.
#pragma once

#include "session/history_feed.h"
#include "session/monitoring_session.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>

#include <algorithm>
#include <chrono>
#include <concepts>
#include <functional>
#include <thread>
#include <vector>

namespace zarvo::test {

// Turns the event loop `rounds` times without waiting: queued work, held-back ticks, layout and
// paint.
inline void ProcessEvents(int rounds = 5) {
    for (int i = 0; i < rounds; ++i) {
        QCoreApplication::processEvents();
    }
}

// Turns the event loop, deferred deletes included, until `done` holds, for up to 20 s.
inline bool WaitUntil(const std::function<bool()>& done) {
    const QDeadlineTimer deadline(std::chrono::seconds(20));
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
}

// Lets the event loop run for `time`.
inline void RunEventsFor(std::chrono::milliseconds time) {
    const QDeadlineTimer deadline(time);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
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

// A window holding sessions: the main account's and every further account's, and the
// notifications it waits to send.
template <typename Window>
concept SessionWindow = requires(Window& window) {
    { window.session() } -> std::same_as<MonitoringSession&>;
    window.furtherAccounts();
    { window.hasWaitingNotifications() } -> std::convertible_to<bool>;
    { window.hasPendingFigures() } -> std::convertible_to<bool>;
};

// The same for a window's sessions, the notifications it waits to send and the figures it reads
// off the user-interface thread. The accounts are
// asked anew at each turn: an account may leave the window while the others settle.
template <SessionWindow Window>
bool Settle(Window& window, std::chrono::milliseconds limit = std::chrono::seconds(100)) {
    const QDeadlineTimer deadline(limit);
    const auto sessionsSettled = [&window] {
        if (!window.session().isSettled()) {
            return false;
        }
        for (const auto& further : window.furtherAccounts()) {
            if (!further->session().isSettled()) {
                return false;
            }
        }
        return true;
    };
    // What the sessions handed to their history is written, and the windows have been told.
    const auto historiesSettled = [&window, &deadline] {
        std::vector<HistoryFeed*> histories{window.session().history()};
        for (const auto& further : window.furtherAccounts()) {
            histories.push_back(further->session().history());
        }
        for (HistoryFeed* history : histories) {
            const auto left =
                std::chrono::milliseconds(std::max<qint64>(0, deadline.remainingTime()));
            if (history && !Settle(*history, left)) {
                return false;
            }
        }
        return true;
    };
    bool settled = false;
    while (!deadline.hasExpired()) {
        if (sessionsSettled()) {
            ProcessEvents();
            if (historiesSettled() && sessionsSettled()) {
                settled = true;
                break;
            }
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const QDeadlineTimer notifications(std::chrono::seconds(5));
    while (window.hasWaitingNotifications() && !notifications.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return settled;
}

}  // namespace zarvo::test
