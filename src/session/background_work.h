// Work that must not hold up the window runs on a pool's thread; its result comes back to the
// context object's thread as a continuation, so the window repaints and answers meanwhile and
// nothing waits in a nested event loop.
#pragma once

#include <QFuture>
#include <QObject>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <utility>

namespace zarvo {

// Runs `work` on `pool` and hands its result to `then` on the thread of `context`, from that
// thread's event loop. An answer that arrives after `context` is gone is dropped.
template <typename Work, typename Then>
void RunInBackground(QThreadPool& pool, QObject* context, Work work, Then then) {
    QtConcurrent::run(&pool, std::move(work)).then(context, std::move(then));
}

}  // namespace zarvo
