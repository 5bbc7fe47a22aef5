// Work that must not hold up the window: it runs on a thread of its own while this thread's
// event loop goes on, so the window repaints and answers Stop, Exit and Hide meanwhile.
#pragma once

#include <QEventLoop>

#include <atomic>
#include <functional>
#include <optional>
#include <thread>

namespace zarvo {

// Runs `work` on a new thread and returns its result once it is done. Meanwhile the events of
// this thread are handled in a local event loop; when that loop is ended early (the application
// quits), this still waits for `work`, which the caller has then asked to stop.
template <typename Result>
Result RunInBackground(std::function<Result()> work) {
    QEventLoop loop;
    std::optional<Result> result;
    std::atomic<bool> done = false;
    {
        const std::jthread worker([&] {
            result = work();
            done = true;
            QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
        });
        if (!done) {
            loop.exec();
        }
    }
    return std::move(*result);
}

}  // namespace zarvo
