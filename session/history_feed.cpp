/*
 * Passes monitoring events to the history database and turns its failures into a status text and
 * signals. The record methods go through record(), which opens the store if there is none, runs
 * the write and gives the resulting status to handle(). On damage handle() puts the file aside and
 * calls open(), which may call handle() in turn. The recorder works on the store, so it is made
 * after it and dropped before it.
 */
#include "session/history_feed.h"

#include "monitor/task_list.h"
#include "settings/config_home.h"

#include <QCoreApplication>
#include <cstdio>
#include <exception>

namespace zarvo {

namespace {

constexpr std::chrono::hours kPruneInterval{24};
// A write waits this long for another program's lock before its rows are dropped.
constexpr std::chrono::milliseconds kBusyTimeout{20};

// Whole seconds since the epoch; the fraction is cut off, so 12.9 s becomes 12.
history::Seconds ToSeconds(HistoryFeed::Clock::time_point at) {
    return std::chrono::duration_cast<std::chrono::seconds>(at.time_since_epoch()).count();
}

QString Native(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

// What is wrong with the history file, as a text with the file's name (%1) and the detail
// (%2); null where the file itself is not the matter.
const char* FileProblemText(history::StatusCode code) {
    switch (code) {
        case history::StatusCode::Unwritable:
            // The macro only marks the text for translation; Unavailable() looks it up under the
            // same context name, which has to match.
            return QT_TRANSLATE_NOOP("HistoryFeed", "无法写入 %1（%2）");
        case history::StatusCode::NewerSchema:
            return QT_TRANSLATE_NOOP("HistoryFeed", "%1 由更新版本的程序写入（%2）");
        case history::StatusCode::Corrupt:
            return QT_TRANSLATE_NOOP("HistoryFeed", "%1 已损坏（%2）");
        case history::StatusCode::Ok:
        case history::StatusCode::Busy:
        case history::StatusCode::Failed:
            return nullptr;
    }
    // Reached only for a value outside the enumerators. Without a default case, compilers can warn
    // when a new code is not handled above.
    return nullptr;
}

// Why the history cannot be used, in the user's words.
QString Unavailable(const history::Status& status, const std::filesystem::path& file) {
    const QString detail = QString::fromStdString(status.message);
    // The bare detail stays the reason for codes that have no text of their own, such as Failed.
    QString reason = detail;
    if (status.code == history::StatusCode::Busy) {
        reason = QCoreApplication::translate("HistoryFeed",
                                             "数据库被另一个程序锁定（%1），本次的记录已略过")
                     .arg(detail);
    } else if (const char* text = FileProblemText(status.code)) {
        // Both arguments go into one arg() call, so a "%2" inside the file's path is not taken for
        // a placeholder.
        reason = QCoreApplication::translate("HistoryFeed", text).arg(Native(file), detail);
    }
    return QCoreApplication::translate("HistoryFeed", "事件记录不可用：%1").arg(reason);
}

}  // namespace

std::filesystem::path HistoryFilePath() {
    return UserDataHome() / "zarvo" / "history.sqlite";
}

history::TaskKeyRule HistoryTaskKeys() {
    return [](std::string_view taskId, std::string_view name) {
        // The rule captures nothing, so it does not depend on the lifetime of the feed. The id
        // arrives first, but designated initializers must follow the order of declaration, so the
        // name is set first.
        return TaskKeyOf({.name = std::string(name), .id = std::string(taskId)});
    };
}

HistoryFeed::HistoryFeed(std::filesystem::path file, int retentionDays, QObject* parent)
    : QObject(parent), m_file(std::move(file)), m_retentionDays(retentionDays) {
    // Nobody can be connected yet, so a statusChanged from this call goes unheard; the owner has
    // to read statusText() after construction.
    open(ToSeconds(Clock::now()));
    m_pruneTimer.setInterval(kPruneInterval);
    // The lambda lets the default argument of prune() supply the time of each tick.
    connect(&m_pruneTimer, &QTimer::timeout, this, [this] { prune(); });
    m_pruneTimer.start();
}

// Members are destroyed in reverse order of declaration, so the recorder goes before the store it
// refers to; keep them declared in that order.
HistoryFeed::~HistoryFeed() = default;

void HistoryFeed::open(history::Seconds now) {
    m_recorder.reset();
    history::Store::Opened opened = history::Store::Open(m_file,
                                                         {.taskKey = HistoryTaskKeys(),
                                                          .retentionDays = m_retentionDays,
                                                          .busyTimeout = kBusyTimeout},
                                                         now);
    m_store = std::move(opened.store);
    if (m_store) {
        m_recorder = std::make_unique<history::Recorder>(*m_store);
    }
    // Returns without handle(): given a Corrupt status while a store is open, that would move the
    // new file aside as well.
    if (opened.movedAside && m_store) {
        reportMovedAside(opened.status, *opened.movedAside);
        return;
    }
    // A pruning that met a lock is tried again tomorrow.
    if (opened.status.code != history::StatusCode::Busy || !m_store) {
        handle(opened.status, now);
    }
}

// A missing store is tried again at each recording, so a file that becomes usable is picked up
// without a restart.
bool HistoryFeed::ensureOpen(history::Seconds now) {
    if (!m_store) {
        open(now);
    }
    return m_recorder != nullptr;
}

template <typename Record>
void HistoryFeed::record(Clock::time_point at, Record&& write) noexcept {
    try {
        const history::Seconds now = ToSeconds(at);
        // open() has already reported why there is no recorder.
        if (!ensureOpen(now)) {
            return;
        }
        const history::Status status = write(*m_recorder, now);
        handle(status, now);
        // The status is tested first because after damage handle() may have put a new recorder in
        // place, whose count says nothing about this write. A write that added no rows succeeds
        // without a signal.
        if (status.ok() && m_recorder && m_recorder->lastRowCount() > 0) {
            emit rowsAdded();
        }
    } catch (const std::exception& error) {
        // The history never stops a refresh, not even when memory runs out.
        handle({.code = history::StatusCode::Failed, .message = error.what()}, ToSeconds(at));
    }
}

void HistoryFeed::handle(const history::Status& status, history::Seconds now) {
    if (status.ok()) {
        setStatus({});
        return;
    }
    // Requiring a store ends the recursion: when open() finds damage and yields no store, its call
    // to handle() skips this branch and only reports.
    if (status.code == history::StatusCode::Corrupt && m_store) {
        // Damage found in a file in use: it goes aside and a new history begins.
        m_recorder.reset();
        // Closed before the move so that it no longer holds the file. Pointers obtained earlier
        // from store() are invalid from here on, so callers must ask again rather than keep one.
        m_store.reset();
        const auto aside = history::Store::MoveAside(m_file, now);
        open(now);
        // If the move or the new start failed, the original damage is reported below and replaces
        // whatever text open() has set.
        if (aside && m_store) {
            reportMovedAside(status, *aside);
            return;
        }
    }
    const QString text = Unavailable(status, m_file);
    // Must come before setStatus(), which overwrites the text compared here. Three equal failures
    // in a row print one line; a success in between empties the text, so the next failure prints
    // again.
    if (text != m_statusText) {
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    }
    setStatus(text);
}

void HistoryFeed::reportMovedAside(const history::Status& why, const std::filesystem::path& aside) {
    const QString text = QCoreApplication::translate(
                             "HistoryFeed", "事件记录文件已损坏（%1），已移到 %2，已新建事件记录")
                             .arg(QString::fromStdString(why.message), Native(aside));
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    // This text stands although the history works again; the next good status that reaches
    // handle() clears it.
    setStatus(text);
}

void HistoryFeed::setStatus(QString text) {
    if (text != m_statusText) {
        // Stored before the signal, so that slots calling statusText() see the new text.
        m_statusText = std::move(text);
        emit statusChanged();
    }
}

void HistoryFeed::recordTaskList(const history::AccountKey& account,
                                 const std::vector<history::TaskSeen>& tasks,
                                 Clock::time_point at) noexcept {
    // Capturing by reference is enough because record() runs the lambda before it returns. The
    // same holds for the methods below.
    record(at, [&](history::Recorder& recorder, history::Seconds now) {
        return recorder.recordTaskList(account, tasks, now);
    });
}

void HistoryFeed::recordServiceFailure(const history::AccountKey& account,
                                       history::ServiceFault fault, Clock::time_point at) noexcept {
    record(at, [&](history::Recorder& recorder, history::Seconds now) {
        return recorder.recordServiceFailure(account, fault, now);
    });
}

void HistoryFeed::recordServiceRecovered(const history::AccountKey& account,
                                         Clock::time_point at) noexcept {
    record(at, [&](history::Recorder& recorder, history::Seconds now) {
        return recorder.recordServiceRecovered(account, now);
    });
}

void HistoryFeed::recordStarted(const history::AccountKey& account, Clock::time_point at) noexcept {
    record(at, [&](history::Recorder& recorder, history::Seconds now) {
        return recorder.recordStarted(account, now);
    });
}

void HistoryFeed::recordStopped(const history::AccountKey& account, Clock::time_point at) noexcept {
    record(at, [&](history::Recorder& recorder, history::Seconds now) {
        return recorder.recordStopped(account, now);
    });
}

void HistoryFeed::prune(Clock::time_point at) noexcept {
    try {
        // Does not open a missing store; that is left to the next recording.
        if (m_store) {
            const history::Status status = m_store->prune(ToSeconds(at));
            // A lock merely postpones the deletion to the next run, so the status text stays as it
            // is. Other results go to handle(), where damage found while pruning also starts a new
            // file.
            if (status.code != history::StatusCode::Busy) {
                handle(status, ToSeconds(at));
            }
        }
    } catch (const std::exception& error) {
        handle({.code = history::StatusCode::Failed, .message = error.what()}, ToSeconds(at));
    }
}

}  // namespace zarvo
