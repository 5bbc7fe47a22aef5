/*
 * Compares what a refresh saw with the account's snapshot and hands the differences to the store
 * as one batch. The record methods first fetch the account's state, which is loaded from the store
 * on first use; the snapshot's outages and task list change only after the commit succeeds.
 * Subject keys travel both ways: a write carries a cached key to the store, and the store fills in
 * a missing one, which is then read back from the batch. Nothing here takes a lock, so calls on
 * one recorder must not overlap.
 */
#include "history/history_recorder.h"

#include <algorithm>
#include <unordered_set>

namespace zarvo::history {

namespace {

// Leaves taskId unset, which the store keeps as NULL: the service, start and stop rows of an
// account share this subject.
SubjectRef AccountSubject(const AccountKey& account) {
    return {.service = account.service, .account = account.userName};
}

}  // namespace

EventKind KindOf(ServiceFault fault) {
    switch (fault) {
        case ServiceFault::Unreachable:
            return EventKind::Unreachable;
        case ServiceFault::Rejected:
            return EventKind::Rejected;
        case ServiceFault::ServiceError:
            return EventKind::ServiceError;
        case ServiceFault::TimedOut:
            return EventKind::TimedOut;
    }
    return EventKind::ServiceError;
}

// The reference stays valid while other accounts are added, since a std::map does not move its
// elements.
Recorder::AccountState& Recorder::account(const AccountKey& key) {
    if (const auto found = m_accounts.find(key); found != m_accounts.end()) {
        return found->second;
    }
    // What the last run left. A database that cannot be read now starts from nothing; rows of
    // a version that kept no service address carry on as this account's where they can.
    AccountState& state = m_accounts[key];
    // Must come before the load, which selects by service and would miss rows whose service is
    // still empty.
    m_store.claimEarlierRows(key);
    KnownAccount known;
    if (!m_store.loadAccount(key, known).ok()) {
        return state;
    }
    m_keysGeneration = m_store.keysGeneration();
    state.tasks.reserve(known.tasks.size());
    for (KnownTask& task : known.tasks) {
        // listedIn stays 0 while refresh numbers begin at 1, so a task that vanished between two
        // runs is found missing by the first task list and gets its Removed row.
        state.tasks.emplace(std::move(task.taskKey), TaskState{.id = std::move(task.taskId),
                                                               .name = std::move(task.name),
                                                               .failingSince = task.failingSince,
                                                               .subjectKey = task.subjectKey});
    }
    state.serviceFailure = known.serviceFailure;
    state.serviceFailingSince = known.serviceFailingSince.value_or(0);
    return state;
}

// The store's generation moves on when a commit fails or rows are pruned, since subjects may be
// gone then. A zero key makes the store look the subject up again by its identity instead of
// writing an event under a dead key.
void Recorder::forgetKeysIfStale() {
    if (m_keysGeneration == m_store.keysGeneration()) {
        return;
    }
    m_keysGeneration = m_store.keysGeneration();
    for (auto& [name, state] : m_accounts) {
        for (auto& [id, task] : state.tasks) {
            task.subjectKey = 0;
        }
    }
}

// The batch is not const because the store writes the subject keys it found or made into it. A
// failed transaction leaves no rows, hence the count of 0.
Status Recorder::commit(Batch& batch) {
    Status status = m_store.commit(batch);
    m_lastRowCount = status.ok() ? static_cast<int>(batch.writes.size()) : 0;
    return status;
}

// Works in two phases: collect rows and pending changes, then commit and apply them. With A
// passing and B failing in the snapshot, a list of A failing and C passing writes Failing for A,
// Added for C, then Removed for B.
Status Recorder::recordTaskList(const AccountKey& accountName, const std::vector<TaskSeen>& tasks,
                                Seconds time) {
    AccountState& state = account(accountName);
    forgetKeysIfStale();
    // Advances even when the commit fails, so listedIn marks left by a lost refresh cannot match
    // the next one.
    const std::uint64_t refresh = ++m_refreshes;
    Batch batch{.time = time};
    batch.writes.reserve(tasks.size() + 1);
    const bool serviceRecovers = state.serviceFailure.has_value();
    if (serviceRecovers) {
        batch.writes.push_back({.subject = AccountSubject(accountName),
                                .event = EventKind::ServiceRecovered,
                                .since = state.serviceFailingSince});
    }

    // What changes, applied to the snapshot once the rows are written.
    struct Change {
        const TaskSeen* seen;
        const std::string* key;
        TaskState* known;       // null for a new task
        std::size_t lastWrite;  // its last row in the batch, whose key it keeps
        bool renamed;
    };
    std::vector<Change> changes;
    std::vector<std::string> keys;
    // Filled completely before the loop below, because `changes` and `newKeys` point into these
    // strings.
    keys.reserve(tasks.size());
    for (const TaskSeen& task : tasks) {
        keys.push_back(m_store.taskKeyOf(task.id, task.name));
    }
    std::unordered_set<std::string_view> newKeys;
    for (std::size_t i = 0; i < tasks.size(); ++i) {
        const TaskSeen& task = tasks[i];
        const std::string& key = keys[i];
        const auto found = state.tasks.find(key);
        TaskState* known = found == state.tasks.end() ? nullptr : &found->second;
        // Two tests for duplicates: a known task already bears this refresh's number, while a new
        // one is not in the snapshot yet and is caught by the set.
        if (known ? known->listedIn == refresh : !newKeys.insert(key).second) {
            continue;  // listed twice: the first one counts
        }
        const SubjectRef subject{.service = accountName.service,
                                 .account = accountName.userName,
                                 .taskId = task.id,
                                 .name = task.name};
        if (!known) {
            batch.writes.push_back({.subject = subject, .event = EventKind::Added});
            // Added must precede Failing: loadAccount counts a failure only if it was recorded
            // after the task's newest Added or Removed row.
            if (task.failing) {
                batch.writes.push_back({.subject = subject, .event = EventKind::Failing});
            }
            changes.push_back({.seen = &task,
                               .key = &key,
                               .known = nullptr,
                               .lastWrite = batch.writes.size() - 1,
                               .renamed = false});
            continue;
        }
        known->listedIn = refresh;
        const bool renamed = known->name != task.name;
        // The name is part of a subject's identity, so a renamed task needs another subject; 0
        // lets the store find or make it.
        const std::int64_t subjectKey = renamed ? 0 : known->subjectKey;
        const bool wasFailing = known->failingSince.has_value();
        if (task.failing && !wasFailing) {
            batch.writes.push_back(
                {.subject = subject, .event = EventKind::Failing, .subjectKey = subjectKey});
        } else if (!task.failing && wasFailing) {
            batch.writes.push_back({.subject = subject,
                                    .event = EventKind::Recovered,
                                    .since = known->failingSince,
                                    .subjectKey = subjectKey});
        } else if (!renamed) {
            continue;  // nothing changed: the common case, kept cheap
        }
        // A rename without a change of state gets here too, with no row: SIZE_MAX says there is no
        // key to read back.
        changes.push_back(
            {.seen = &task,
             .key = &key,
             .known = known,
             .lastWrite = task.failing != wasFailing ? batch.writes.size() - 1 : SIZE_MAX,
             .renamed = renamed});
    }

    // Tasks no longer listed, in the order of their keys so that the rows are reproducible.
    std::vector<std::unordered_map<std::string, TaskState>::iterator> gone;
    // New tasks are not in the map yet, so only earlier ones can be missing. An empty list removes
    // every known task; a refresh that got no list must go to recordServiceFailure instead.
    for (auto entry = state.tasks.begin(); entry != state.tasks.end(); ++entry) {
        if (entry->second.listedIn != refresh) {
            gone.push_back(entry);
        }
    }
    std::sort(gone.begin(), gone.end(),
              [](const auto& a, const auto& b) { return a->first < b->first; });
    // A failing task gets no Recovered row here; the store's readers let a removal end the outage.
    for (const auto& entry : gone) {
        batch.writes.push_back({.subject = {.service = accountName.service,
                                            .account = accountName.userName,
                                            .taskId = entry->second.id,
                                            .name = entry->second.name},
                                .event = EventKind::Removed,
                                .subjectKey = entry->second.subjectKey});
    }

    if (Status status = commit(batch); !status.ok()) {
        return status;  // unwritten: the next refresh finds the same changes
    }
    if (serviceRecovers) {
        state.serviceFailure.reset();
    }
    // Erase before the loop below inserts: an insertion may rehash the map and invalidate these
    // iterators. The TaskState pointers in `changes` survive a rehash.
    for (const auto& entry : gone) {
        state.tasks.erase(entry);
    }
    for (const Change& change : changes) {
        const TaskSeen& task = *change.seen;
        TaskState& known =
            change.known ? *change.known : state.tasks.try_emplace(*change.key).first->second;
        known.id = task.id;
        known.name = task.name;
        known.listedIn = refresh;
        // Only a flip moves the start: a task failing since 100 and renamed at 160, still failing,
        // keeps 100.
        if (task.failing != known.failingSince.has_value()) {
            known.failingSince = task.failing ? std::optional(time) : std::nullopt;
        }
        if (change.lastWrite != SIZE_MAX) {
            known.subjectKey = batch.writes[change.lastWrite].subjectKey;
        } else if (change.renamed) {
            // The cached key belongs to the old name; the task's next row looks up the new one.
            known.subjectKey = 0;
        }
    }
    return Status::Ok();
}

// Leaves the task snapshot alone, so an outage of the service does not make its tasks look
// removed.
Status Recorder::recordServiceFailure(const AccountKey& accountName, ServiceFault fault,
                                      Seconds time) {
    AccountState& state = account(accountName);
    const EventKind kind = KindOf(fault);
    if (state.serviceFailure == kind) {
        m_lastRowCount = 0;
        return Status::Ok();
    }
    // Unreachable at 100 and then TimedOut at 160 writes the second row with since 100; a recovery
    // at 200 then lasts 100 s.
    const Seconds since = state.serviceFailure ? state.serviceFailingSince : time;
    Batch batch{
        .time = time,
        .writes = {{.subject = AccountSubject(accountName), .event = kind, .since = since}}};
    Status status = commit(batch);
    if (status.ok()) {
        state.serviceFailure = kind;
        state.serviceFailingSince = since;
    }
    return status;
}

Status Recorder::recordServiceRecovered(const AccountKey& accountName, Seconds time) {
    AccountState& state = account(accountName);
    // Set here because the early return never reaches commit, which otherwise sets the count.
    m_lastRowCount = 0;
    if (!state.serviceFailure) {
        return Status::Ok();
    }
    Batch batch{.time = time,
                .writes = {{.subject = AccountSubject(accountName),
                            .event = EventKind::ServiceRecovered,
                            .since = state.serviceFailingSince}}};
    Status status = commit(batch);
    if (status.ok()) {
        state.serviceFailure.reset();
    }
    return status;
}

Status Recorder::recordStarted(const AccountKey& accountName, Seconds time) {
    // Called for its effect: on first use it claims the account's earlier rows, so the write below
    // finds their subject instead of making a second one.
    account(accountName);
    Batch batch{.time = time,
                .writes = {{.subject = AccountSubject(accountName), .event = EventKind::Started}}};
    return commit(batch);
}

// An open outage stays open across a stop: loadAccount ignores Started and Stopped rows, so the
// next run carries it on.
Status Recorder::recordStopped(const AccountKey& accountName, Seconds time) {
    account(accountName);
    Batch batch{.time = time,
                .writes = {{.subject = AccountSubject(accountName), .event = EventKind::Stopped}}};
    return commit(batch);
}

}  // namespace zarvo::history
