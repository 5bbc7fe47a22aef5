#include "session/history_feed.h"

#include "monitor/task_list.h"
#include "session/background_work.h"
#include "settings/config_home.h"

#include <sqlite3.h>
#include <QCoreApplication>
#include <QMetaObject>

#include <atomic>
#include <cstdio>
#include <exception>
#include <optional>
#include <thread>
#include <utility>

namespace zarvo {

namespace {

constexpr std::chrono::hours kPruneInterval{24};
// Another Zarvo on the same history holds its lock for a refresh of its own: the writer waits
// for it in steps of this (SQLite's own waiting), then tries again, for as long as it takes.
constexpr std::chrono::milliseconds kWriterBusyTimeout{250};
// A pause between two tries, should the lock be refused without a wait.
constexpr std::chrono::milliseconds kRetryPause{20};
// After this long the user is told that the rows wait for the lock.
constexpr std::chrono::seconds kTellWaitingAfter{2};
// At the program's end what still waits for the lock is given up after this long (and the try
// under way), so that the end takes under a second.
constexpr std::chrono::milliseconds kEndWait{700};
// The windows' reading connection never waits more than a moment on the user-interface thread.
constexpr std::chrono::milliseconds kReaderBusyTimeout{20};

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
    return nullptr;
}

// What the writer says while rows wait for another program's lock.
QString Waiting(const history::Status& status) {
    return QCoreApplication::translate(
               "HistoryFeed",
               "事件记录暂时无法写入：数据库被另一个程序锁定（%1），记录将在其解锁后写入")
        .arg(QString::fromStdString(status.message));
}

// Why the history cannot be used, in the user's words.
QString Unavailable(const history::Status& status, const std::filesystem::path& file) {
    const QString detail = QString::fromStdString(status.message);
    QString reason = detail;
    if (status.code == history::StatusCode::Busy) {
        reason = QCoreApplication::translate("HistoryFeed",
                                             "数据库被另一个程序锁定（%1），本次的记录已略过")
                     .arg(detail);
    } else if (const char* text = FileProblemText(status.code)) {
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
        return TaskKeyOf({.name = std::string(name), .id = std::string(taskId)});
    };
}

// The writer thread's side: the connection that writes, the recorder with every account's last
// snapshot, and what it last said about the file. Only the writer thread calls it.
class HistoryFeed::Writer {
public:
    // `tell` hands a status text to the user-interface thread while a piece of work still runs.
    Writer(std::filesystem::path file, int retentionDays, std::function<void(QString)> tell)
        : m_file(std::move(file)), m_retentionDays(retentionDays), m_tell(std::move(tell)) {}

    // From now on, what waits for the lock waits kEndWait more at most; then it is given up.
    // Called on the user-interface thread.
    void end() {
        m_giveUpAt = (std::chrono::steady_clock::now() + kEndWait).time_since_epoch().count();
    }

    // Opens the file, or starts a new one; reports what went wrong.
    Outcome open(history::Seconds now) noexcept;
    // Runs one recording, opening the file first when it is not open; reports what went wrong,
    // starts a new file after damage.
    Outcome record(const Recording& write, history::Seconds now) noexcept;
    Outcome prune(history::Seconds now) noexcept;

private:
    // Opens the file; Busy, without a store, when another program held the lock throughout.
    history::Status openFile(history::Seconds now);
    // Waits for another try after `status` (Busy): false once the program's end gives it up.
    bool waitToRetry(const history::Status& status, std::chrono::steady_clock::time_point since);
    void handle(const history::Status& status, history::Seconds now);
    void reportMovedAside(const history::Status& why, const std::filesystem::path& aside);
    Outcome outcome(int rows) const {
        return {.statusText = m_statusText,
                .rows = rows,
                .available = m_store != nullptr,
                .opening = m_openings};
    }

    std::filesystem::path m_file;
    int m_retentionDays;
    std::unique_ptr<history::Store> m_store;
    std::unique_ptr<history::Recorder> m_recorder;
    std::function<void(QString)> m_tell;
    // When the end gives up waiting, on the steady clock; 0 while the program runs.
    std::atomic<std::chrono::steady_clock::rep> m_giveUpAt = 0;
    QString m_statusText;
    std::uint64_t m_openings = 0;
};

HistoryFeed::Outcome HistoryFeed::Writer::open(history::Seconds now) noexcept {
    try {
        openFile(now);
    } catch (const std::exception& error) {
        handle({.code = history::StatusCode::Failed, .message = error.what()}, now);
    }
    return outcome(0);
}

history::Status HistoryFeed::Writer::openFile(history::Seconds now) {
    m_recorder.reset();
    history::Store::Opened opened = history::Store::Open(m_file,
                                                         {.taskKey = HistoryTaskKeys(),
                                                          .retentionDays = m_retentionDays,
                                                          .busyTimeout = kWriterBusyTimeout},
                                                         now);
    m_store = std::move(opened.store);
    if (m_store) {
        m_recorder = std::make_unique<history::Recorder>(*m_store);
        ++m_openings;
    }
    if (opened.movedAside && m_store) {
        reportMovedAside(opened.status, *opened.movedAside);
        return history::Status::Ok();
    }
    // A pruning that met a lock is tried again tomorrow; an opening that met one, at the next
    // recording.
    if (opened.status.code != history::StatusCode::Busy) {
        handle(opened.status, now);
    }
    return m_store ? history::Status::Ok() : opened.status;
}

bool HistoryFeed::Writer::waitToRetry(const history::Status& status,
                                      std::chrono::steady_clock::time_point since) {
    const auto now = std::chrono::steady_clock::now();
    if (const auto giveUpAt = m_giveUpAt.load();
        giveUpAt != 0 && now.time_since_epoch().count() >= giveUpAt) {
        // What is still queued tries once more without waiting.
        if (m_store) {
            sqlite3_busy_timeout(m_store->connection(), 0);
        }
        return false;
    }
    if (now - since >= kTellWaitingAfter) {
        if (const QString text = Waiting(status); text != m_statusText) {
            m_statusText = text;
            std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
            m_tell(text);
        }
    }
    std::this_thread::sleep_for(kRetryPause);
    return true;
}

HistoryFeed::Outcome HistoryFeed::Writer::record(const Recording& write,
                                                 history::Seconds now) noexcept {
    int rows = 0;
    try {
        // Another program's lock is waited for, however long it is held: the rows are written
        // in their order once it lets go, and nothing is dropped but at the program's end.
        const auto began = std::chrono::steady_clock::now();
        for (;;) {
            history::Status status = m_store ? history::Status::Ok() : openFile(now);
            if (m_recorder) {
                status = write(*m_recorder, now);
                rows = status.ok() ? m_recorder->lastRowCount() : 0;
            }
            if (status.code != history::StatusCode::Busy || !waitToRetry(status, began)) {
                if (m_recorder || status.code == history::StatusCode::Busy) {
                    handle(status, now);
                }
                break;
            }
        }
    } catch (const std::exception& error) {
        // The history never stops a refresh, not even when memory runs out.
        handle({.code = history::StatusCode::Failed, .message = error.what()}, now);
    }
    return outcome(rows);
}

HistoryFeed::Outcome HistoryFeed::Writer::prune(history::Seconds now) noexcept {
    try {
        if (m_store) {
            const history::Status status = m_store->prune(now);
            if (status.code != history::StatusCode::Busy) {
                handle(status, now);
            }
        }
    } catch (const std::exception& error) {
        handle({.code = history::StatusCode::Failed, .message = error.what()}, now);
    }
    return outcome(0);
}

void HistoryFeed::Writer::handle(const history::Status& status, history::Seconds now) {
    if (status.ok()) {
        m_statusText.clear();
        return;
    }
    if (status.code == history::StatusCode::Corrupt && m_store) {
        // Damage found in a file in use: it goes aside and a new history begins.
        m_recorder.reset();
        m_store.reset();
        const auto aside = history::Store::MoveAside(m_file, now);
        openFile(now);
        if (aside && m_store) {
            reportMovedAside(status, *aside);
            return;
        }
    }
    const QString text = Unavailable(status, m_file);
    if (text != m_statusText) {
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    }
    m_statusText = text;
}

void HistoryFeed::Writer::reportMovedAside(const history::Status& why,
                                           const std::filesystem::path& aside) {
    m_statusText = QCoreApplication::translate(
                       "HistoryFeed", "事件记录文件已损坏（%1），已移到 %2，已新建事件记录")
                       .arg(QString::fromStdString(why.message), Native(aside));
    std::fprintf(stderr, "%s\n", m_statusText.toLocal8Bit().constData());
}

HistoryFeed::HistoryFeed(std::filesystem::path file, int retentionDays, QObject* parent)
    : QObject(parent),
      m_file(file),
      m_writer(std::make_unique<Writer>(std::move(file), retentionDays, [this](QString text) {
          // Posted to this thread; a feed that has gone by then drops it, as Qt does.
          QMetaObject::invokeMethod(
              this,
              [this, text = std::move(text)] {
                  if (text != m_statusText) {
                      m_statusText = text;
                      emit statusChanged();
                  }
              },
              Qt::QueuedConnection);
      })) {
    m_writerThread.setMaxThreadCount(1);
    m_writerThread.setExpiryTimeout(-1);
    post([now = ToSeconds(Clock::now())](Writer& writer) { return writer.open(now); });
    m_pruneTimer.setInterval(kPruneInterval);
    connect(&m_pruneTimer, &QTimer::timeout, this, [this] { prune(); });
    m_pruneTimer.start();
}

// What is still queued is written now; the outcomes are not shown any more. Rows that another
// program's lock still holds back are given up after kEndWait, so that the end never waits long.
HistoryFeed::~HistoryFeed() {
    m_writer->end();
    m_writerThread.waitForDone();
}

void HistoryFeed::post(Work work) noexcept {
    try {
        ++m_pending;
        RunInBackground(
            m_writerThread, this,
            [writer = m_writer.get(), work = std::move(work)] { return work(*writer); },
            [this](const Outcome& outcome) {
                --m_pending;
                takeOutcome(outcome);
            });
    } catch (const std::exception& error) {
        --m_pending;
        std::fprintf(stderr, "%s\n", error.what());
    }
}

void HistoryFeed::record(Clock::time_point at, Recording write) noexcept {
    try {
        post([now = ToSeconds(at), write = std::move(write)](Writer& writer) {
            return writer.record(write, now);
        });
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
    }
}

void HistoryFeed::takeOutcome(const Outcome& outcome) {
    const bool readerChanged = followWriter(outcome);
    if (readerChanged || outcome.statusText != m_statusText) {
        m_statusText = outcome.statusText;
        emit statusChanged();
    }
    if (outcome.rows > 0) {
        emit rowsAdded();
    }
}

bool HistoryFeed::followWriter(const Outcome& outcome) {
    if (!outcome.available) {
        const bool had = m_reader != nullptr;
        m_reader.reset();
        return had;
    }
    if (m_reader && outcome.opening == m_readerOpening) {
        return false;
    }
    // The new connection is made before the old one goes, so that it is another object: the
    // windows tell the two apart by address.
    history::Store::Opened opened = history::Store::OpenReadOnly(
        m_file, {.taskKey = HistoryTaskKeys(), .busyTimeout = kReaderBusyTimeout});
    if (!opened.store) {
        std::fprintf(stderr, "%s: %s\n", m_file.c_str(), opened.status.message.c_str());
    }
    m_reader = std::move(opened.store);
    m_readerOpening = outcome.opening;
    return true;
}

void HistoryFeed::recordTaskList(const history::AccountKey& account,
                                 std::vector<history::TaskSeen> tasks,
                                 Clock::time_point at) noexcept {
    try {
        record(at, [account, tasks = std::move(tasks)](history::Recorder& recorder,
                                                       history::Seconds now) {
            return recorder.recordTaskList(account, tasks, now);
        });
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
    }
}

void HistoryFeed::recordServiceFailure(const history::AccountKey& account,
                                       history::ServiceFault fault, Clock::time_point at) noexcept {
    record(at, [account, fault](history::Recorder& recorder, history::Seconds now) {
        return recorder.recordServiceFailure(account, fault, now);
    });
}

void HistoryFeed::recordServiceRecovered(const history::AccountKey& account,
                                         Clock::time_point at) noexcept {
    record(at, [account](history::Recorder& recorder, history::Seconds now) {
        return recorder.recordServiceRecovered(account, now);
    });
}

void HistoryFeed::recordStarted(const history::AccountKey& account, Clock::time_point at) noexcept {
    record(at, [account](history::Recorder& recorder, history::Seconds now) {
        return recorder.recordStarted(account, now);
    });
}

void HistoryFeed::recordStopped(const history::AccountKey& account, Clock::time_point at) noexcept {
    record(at, [account](history::Recorder& recorder, history::Seconds now) {
        return recorder.recordStopped(account, now);
    });
}

void HistoryFeed::prune(Clock::time_point at) noexcept {
    post([now = ToSeconds(at)](Writer& writer) { return writer.prune(now); });
}

}  // namespace zarvo
