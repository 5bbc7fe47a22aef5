#include "session/history_feed.h"

#include "monitor/task_list.h"
#include "session/background_work.h"
#include "settings/config_home.h"

#include <QCoreApplication>
#include <cstdio>
#include <exception>
#include <utility>

namespace zarvo {

namespace {

constexpr std::chrono::hours kPruneInterval{24};
// A write waits this long for another program's lock before its rows are dropped.
constexpr std::chrono::milliseconds kBusyTimeout{20};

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
    Writer(std::filesystem::path file, int retentionDays)
        : m_file(std::move(file)), m_retentionDays(retentionDays) {}

    // Opens the file, or starts a new one; reports what went wrong.
    Outcome open(history::Seconds now) noexcept;
    // Runs one recording, opening the file first when it is not open; reports what went wrong,
    // starts a new file after damage.
    Outcome record(const Recording& write, history::Seconds now) noexcept;
    Outcome prune(history::Seconds now) noexcept;

private:
    void openFile(history::Seconds now);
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

void HistoryFeed::Writer::openFile(history::Seconds now) {
    m_recorder.reset();
    history::Store::Opened opened = history::Store::Open(m_file,
                                                         {.taskKey = HistoryTaskKeys(),
                                                          .retentionDays = m_retentionDays,
                                                          .busyTimeout = kBusyTimeout},
                                                         now);
    m_store = std::move(opened.store);
    if (m_store) {
        m_recorder = std::make_unique<history::Recorder>(*m_store);
        ++m_openings;
    }
    if (opened.movedAside && m_store) {
        reportMovedAside(opened.status, *opened.movedAside);
        return;
    }
    // A pruning that met a lock is tried again tomorrow.
    if (opened.status.code != history::StatusCode::Busy || !m_store) {
        handle(opened.status, now);
    }
}

HistoryFeed::Outcome HistoryFeed::Writer::record(const Recording& write,
                                                 history::Seconds now) noexcept {
    int rows = 0;
    try {
        if (!m_store) {
            openFile(now);
        }
        if (m_recorder) {
            const history::Status status = write(*m_recorder, now);
            rows = status.ok() ? m_recorder->lastRowCount() : 0;
            handle(status, now);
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
      m_writer(std::make_unique<Writer>(std::move(file), retentionDays)) {
    m_writerThread.setMaxThreadCount(1);
    m_writerThread.setExpiryTimeout(-1);
    post([now = ToSeconds(Clock::now())](Writer& writer) { return writer.open(now); });
    m_pruneTimer.setInterval(kPruneInterval);
    connect(&m_pruneTimer, &QTimer::timeout, this, [this] { prune(); });
    m_pruneTimer.start();
}

// What is still queued is written now; the outcomes are not shown any more.
HistoryFeed::~HistoryFeed() {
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
        m_file, {.taskKey = HistoryTaskKeys(), .busyTimeout = kBusyTimeout});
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
