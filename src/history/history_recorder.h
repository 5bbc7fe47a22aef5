// Derives the history's rows from what each refresh saw: it keeps the previous snapshot of every
// account in memory (begun from the database's last known state) and writes only the changes,
// one transaction per refresh.
#pragma once

#include "history/history_store.h"

#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace zarvo::history {

// One task as a task-list refresh read it.
struct TaskSeen {
    std::string id;
    std::string name;
    bool failing = false;
};

// Why a refresh got no task list.
enum class ServiceFault { Unreachable, Rejected, ServiceError, TimedOut };

EventKind KindOf(ServiceFault fault);

class Recorder {
public:
    // Writes into `store`, which must outlive the recorder.
    explicit Recorder(Store& store) : m_store(store) {}

    // A good task list: 新增 and 移除 for tasks that came and went, 异常 and 恢复 for tasks whose
    // state changed, and 服务恢复 when the service was failing. Tasks are told apart by the
    // store's task key (their id, or their name where they have none); a task listed twice
    // counts once, as first listed; a task renamed records nothing.
    Status recordTaskList(const AccountKey& account, const std::vector<TaskSeen>& tasks,
                          Seconds time);
    // A refresh without a task list. The first failed refresh opens a service outage; a failure
    // of the same kind while it lasts records nothing, one of another kind records a row with
    // the outage's first moment.
    Status recordServiceFailure(const AccountKey& account, ServiceFault fault, Seconds time);
    // The service answers again: 服务恢复, when it was failing.
    Status recordServiceRecovered(const AccountKey& account, Seconds time);
    Status recordStarted(const AccountKey& account, Seconds time);
    Status recordStopped(const AccountKey& account, Seconds time);

    // How many rows the last call wrote.
    int lastRowCount() const { return m_lastRowCount; }

    // Every call writes its rows in one transaction, and the snapshot in memory moves on only
    // when they were written: after a refresh whose rows were lost (a locked or full database)
    // the next one records the same changes, so that memory and file never disagree.

private:
    struct TaskState {
        std::string id;
        std::string name;
        std::optional<Seconds> failingSince;
        std::int64_t subjectKey = 0;  // 0 until known
        std::uint64_t listedIn = 0;   // the refresh that listed it last
    };
    struct AccountState {
        std::unordered_map<std::string, TaskState> tasks;  // by task key
        std::optional<EventKind> serviceFailure;
        Seconds serviceFailingSince = 0;
    };

    AccountState& account(const AccountKey& key);
    Status commit(Batch& batch);
    void forgetKeysIfStale();

    Store& m_store;
    std::map<AccountKey, AccountState> m_accounts;
    std::uint64_t m_keysGeneration = 0;
    std::uint64_t m_refreshes = 0;
    int m_lastRowCount = 0;
};

}  // namespace zarvo::history
