// Work that must not hold up the window runs on a pool's thread; its result comes back to the
// context object's thread as a continuation, so the window repaints and answers meanwhile and
// nothing waits in a nested event loop.
#pragma once

#include <QFuture>
#include <QObject>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <cstddef>
#include <utility>

#include <malloc.h>

namespace zarvo {

// Work over this many tasks (a long task list read, its reports fetched) leaves tens of MiB freed
// on its thread's heap; the worker hands them back to the system when it is done, instead of the
// program keeping them for its life.
inline constexpr std::size_t kReturnMemoryAfterTasks = 10'000;

inline void ReturnFreedMemory(std::size_t tasks) {
    if (tasks >= kReturnMemoryAfterTasks) {
        ::malloc_trim(0);
    }
}

// Runs `work` on `pool` and hands its result to `then` on the thread of `context`, from that
// thread's event loop. An answer that arrives after `context` is gone is dropped. Returns the
// work's future, for an owner that shares the pool to wait for its own work alone.
template <typename Work, typename Then>
auto RunInBackground(QThreadPool& pool, QObject* context, Work work, Then then) {
    auto future = QtConcurrent::run(&pool, std::move(work));
    future.then(context, std::move(then));
    return future;
}

}  // namespace zarvo
