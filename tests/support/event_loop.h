// Turning the event loop from a test while something asynchronous (the keyring, a D-Bus reply)
// makes its way back.
#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>

#include <chrono>
#include <functional>
#include <thread>

namespace zarvo::test {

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

}  // namespace zarvo::test
