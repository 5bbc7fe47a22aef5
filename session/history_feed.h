// What the monitoring session tells the history: one call per moment worth keeping. The feed
// owns the history database and its recorder, never throws and never waits long for the file:
// when the history cannot be written it says so once (standard error and statusText()) and the
// monitoring goes on without it.
#pragma once

#include "history/history_recorder.h"
#include "history/history_store.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace zarvo {

// $XDG_DATA_HOME/zarvo/history.sqlite (default ~/.local/share/zarvo/history.sqlite).
std::filesystem::path HistoryFilePath();

// The history's task keys: those of the task tree (TaskKeyOf), so that the history tells tasks
// apart as the tree does.
history::TaskKeyRule HistoryTaskKeys();

class HistoryFeed : public QObject {
    Q_OBJECT
public:
    using Clock = std::chrono::system_clock;

    // Opens (or starts) the history at `file`, pruning rows older than `retentionDays`, and
    // prunes again once a day.
    HistoryFeed(std::filesystem::path file, int retentionDays, QObject* parent = nullptr);
    ~HistoryFeed() override;
    HistoryFeed(const HistoryFeed&) = delete;
    HistoryFeed& operator=(const HistoryFeed&) = delete;

    // A good task list of `account`, every task with its failing flag.
    void recordTaskList(const history::AccountKey& account,
                        const std::vector<history::TaskSeen>& tasks,
                        Clock::time_point at = Clock::now()) noexcept;
    // A refresh without a task list.
    void recordServiceFailure(const history::AccountKey& account, history::ServiceFault fault,
                              Clock::time_point at = Clock::now()) noexcept;
    void recordServiceRecovered(const history::AccountKey& account,
                                Clock::time_point at = Clock::now()) noexcept;
    void recordStarted(const history::AccountKey& account,
                       Clock::time_point at = Clock::now()) noexcept;
    void recordStopped(const history::AccountKey& account,
                       Clock::time_point at = Clock::now()) noexcept;

    // Deletes the rows older than the retention; runs at start-up and once a day.
    void prune(Clock::time_point at = Clock::now()) noexcept;

    // The database to read, or null while the history is unavailable.
    history::Store* store() const { return m_store.get(); }
    // Empty while the history works; otherwise what went wrong, e.g.
    // "事件记录不可用：数据库被另一个程序锁定（database is locked）".
    const QString& statusText() const { return m_statusText; }

signals:
    // Rows were written: the history window shows them.
    void rowsAdded();
    void statusChanged();

private:
    void open(history::Seconds now);
    bool ensureOpen(history::Seconds now);
    // Runs one recording; reports what went wrong, starts a new file after damage.
    template <typename Record>
    void record(Clock::time_point at, Record&& write) noexcept;
    void handle(const history::Status& status, history::Seconds now);
    void reportMovedAside(const history::Status& why, const std::filesystem::path& aside);
    void setStatus(QString text);

    std::filesystem::path m_file;
    int m_retentionDays;
    std::unique_ptr<history::Store> m_store;
    std::unique_ptr<history::Recorder> m_recorder;
    QTimer m_pruneTimer;
    QString m_statusText;
};

}  // namespace zarvo
