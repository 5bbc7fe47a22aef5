// What the monitoring session tells the history: one call per moment worth keeping. The feed
// hands each one to its writer thread, which owns the connection that writes and the recorder,
// and writes them in the order handed, one transaction each; the windows read through a
// read-only connection of their own. The feed never throws and never waits for the file: when
// the history cannot be written it says so once (standard error and statusText()) and the
// monitoring goes on without it. Another program's lock on the file (another Zarvo sharing it)
// is waited for on the writer thread, for as long as it is held, and the rows are written in
// their order once it lets go; nothing is dropped but what still waits at the program's end.
#pragma once

#include "history/history_recorder.h"
#include "history/history_store.h"

#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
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

    // Opens (or starts) the history at `file` on the writer thread, pruning rows older than
    // `retentionDays`, and prunes again once a day.
    HistoryFeed(std::filesystem::path file, int retentionDays, QObject* parent = nullptr);
    // Returns once everything handed over has been written: nothing is lost at the end, but
    // rows another program's lock still holds back 0.7 s on, which are given up.
    ~HistoryFeed() override;
    HistoryFeed(const HistoryFeed&) = delete;
    HistoryFeed& operator=(const HistoryFeed&) = delete;

    // A good task list of `account`, every task with its failing flag. The list is the
    // writer's from now on; the recorder compares it with the last one on the writer thread.
    void recordTaskList(const history::AccountKey& account, std::vector<history::TaskSeen> tasks,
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

    // The read-only connection the windows read through, or null while the history is
    // unavailable. It is another one after the file was started anew (statusChanged).
    history::Store* store() const { return m_reader.get(); }
    // Empty while the history works; otherwise what went wrong, e.g.
    // "事件记录不可用：数据库被另一个程序锁定（database is locked）".
    const QString& statusText() const { return m_statusText; }
    // Everything handed over has been written and its outcome told here: what tests wait for.
    bool isSettled() const { return m_pending == 0; }

signals:
    // Rows were written: the history window shows them.
    void rowsAdded();
    // statusText() or the connection store() reads through changed.
    void statusChanged();

private:
    class Writer;
    // What one piece of work on the writer thread left, for this thread to show.
    struct Outcome {
        QString statusText;
        int rows = 0;               // written by the work
        bool available = false;     // a database is open for writing
        std::uint64_t opening = 0;  // counts the databases opened: another one is another file
    };
    using Work = std::function<Outcome(Writer& writer)>;
    using Recording =
        std::function<history::Status(history::Recorder& recorder, history::Seconds now)>;

    // Hands `work` to the writer thread; its outcome comes back here as a continuation.
    void post(Work work) noexcept;
    void record(Clock::time_point at, Recording write) noexcept;
    void takeOutcome(const Outcome& outcome);
    // Opens the reader on the file the writer opened last, or closes it; true when it changed.
    bool followWriter(const Outcome& outcome);

    std::filesystem::path m_file;
    std::unique_ptr<Writer> m_writer;  // used on the writer thread only
    std::unique_ptr<history::Store> m_reader;
    std::uint64_t m_readerOpening = 0;
    QTimer m_pruneTimer;
    QString m_statusText;
    int m_pending = 0;
    // The writer thread: one thread that lives as long as the feed, so the work runs in order.
    QThreadPool m_writerThread;
};

}  // namespace zarvo
