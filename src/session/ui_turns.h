// Answers that fill the window (a task list read into its tree branch, the reports shown) take a
// few milliseconds each. When several sessions' answers come back together, running them all at
// once would hold the event loop for their sum, and neither a timer nor the user's input would
// get a turn in between. The sessions of a window share one queue instead, which runs one
// answer per turn of the event loop, in the order they arrived.
#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <deque>
#include <functional>

namespace zarvo {

class UiTurns {
public:
    UiTurns();
    UiTurns(const UiTurns&) = delete;
    UiTurns& operator=(const UiTurns&) = delete;

    // Runs `work` at once when nothing waits and nothing ran in this turn; otherwise on a later
    // turn of the event loop, after whatever was handed in before it, and once any timer that is
    // due by then has run. Dropped when `owner` is gone by then.
    void post(QObject* owner, std::function<void()> work);
    // Drops what `owner` handed in and still waits.
    void drop(const QObject* owner);
    // Whether something `owner` handed in still waits.
    bool waits(const QObject* owner) const;

private:
    struct Item {
        QPointer<QObject> owner;
        std::function<void()> work;
    };
    void runOne();

    std::deque<Item> m_items;
    // An item ran, and the turn that frees the queue again has not come yet.
    bool m_turnTaken = false;
    // A zero-interval timer: it fires from the event loop's timers, so the timers due before it
    // are activated first, and it is started afresh after each item.
    QTimer m_turn;
};

}  // namespace zarvo
