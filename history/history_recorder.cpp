/*
 * Turns what each refresh saw into history rows and states, writing only what differs from a
 * picture of the account kept in memory. The picture is loaded from the store on the account's
 * first use. A record method changes that picture first, collects the matching writes in a batch
 * and hands both to commit. When a commit fails, memory is ahead of the database, so the account
 * is flagged and its next commit carries the whole state.
 */
#include "history/history_recorder.h"

#include <algorithm>
#include <unordered_set>

namespace zarvo::history {

namespace {

Subject TaskSubject(const std::string& account, const std::string& id, const std::string& name) {
    return {.account = account, .taskId = id, .name = name};
}

Subject AccountSubject(const std::string& account) {
    return {.account = account};
}

// The state of a listed task: failing since 100 gives an open Failing that began at 100, and no
// time gives a present task with nothing open.
SubjectState TaskStateOf(std::optional<Seconds> failingSince) {
    return {.present = true,
            .open = failingSince ? std::optional(EventKind::Failing) : std::nullopt,
            .openSince = failingSince};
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
    // Reached only by a value outside the four enumerators.
    return EventKind::ServiceError;
}

Recorder::AccountState& Recorder::account(const std::string& name) {
    AccountState& state = accounts_[name];
    if (state.loaded) {
        return state;
    }
    // What the last run left, read once. A database that cannot be read now starts from nothing,
    // and the next good write restates everything.
    state.loaded = true;
    KnownAccount known;
    if (!store_.loadAccount(name, known).ok()) {
        state.restate = true;
        return state;
    }
    for (KnownTask& task : known.tasks) {
        state.tasks.emplace(std::move(task.taskId), TaskState{.name = std::move(task.name),
                                                              .failingSince = task.failingSince});
    }
    state.serviceFailure = known.serviceFailure;
    // The 0 only fills the gap when no start is stored; this time is read only while
    // serviceFailure is set.
    state.serviceFailingSince = known.serviceFailingSince.value_or(0);
    return state;
}

// Takes the batch by value because a restatement appends to it. The caller must have updated the
// state already, as the restatement is built from it.
Status Recorder::commit(const std::string& accountName, AccountState& state, Batch batch) {
    if (state.restate) {
        batch.restateAccount = accountName;
        // Every task as it stands now; those written below already say it.
        std::unordered_set<std::string> written;
        for (const Write& write : batch.writes) {
            // A write without a state, such as the Added row of a task that is also failing, does
            // not settle what the database holds for that id.
            if (write.subject.taskId && write.state) {
                written.insert(*write.subject.taskId);
            }
        }
        for (const auto& [id, task] : state.tasks) {
            if (!written.contains(id)) {
                batch.writes.push_back({.subject = TaskSubject(accountName, id, task.name),
                                        .state = TaskStateOf(task.failingSince)});
            }
        }
        // The account's own state is written even when no failure is open, since a recovery may be
        // among the lost writes and the mark above covers only tasks.
        batch.writes.push_back(
            {.subject = AccountSubject(accountName),
             .state = SubjectState{.open = state.serviceFailure,
                                   .openSince = state.serviceFailure
                                                    ? std::optional(state.serviceFailingSince)
                                                    : std::nullopt}});
    }
    Status status = store_.commit(batch);
    // A failed commit leaves the picture in memory as it is. The next one repeats the states, but
    // not the events of the lost batch.
    state.restate = !status.ok();
    // Only writes with an event are rows. Renaming a passing task makes two writes, both states
    // only, and counts as 0.
    lastRowCount_ = status.ok() ? static_cast<int>(std::count_if(
                                      batch.writes.begin(), batch.writes.end(),
                                      [](const Write& write) { return write.event.has_value(); }))
                                : 0;
    return status;
}

// Ends an open outage in the picture and adds its recovery to the caller's batch; the caller
// commits. Without an outage nothing is added.
void Recorder::closeServiceOutage(const std::string& accountName, AccountState& state,
                                  Batch& batch) {
    if (!state.serviceFailure) {
        return;
    }
    batch.writes.push_back({.subject = AccountSubject(accountName),
                            .event = EventKind::ServiceRecovered,
                            .since = state.serviceFailingSince,
                            .state = SubjectState{}});
    state.serviceFailure.reset();
}

// The list is taken as complete: a known task missing from it is recorded as removed, so an empty
// list removes them all.
Status Recorder::recordTaskList(const std::string& accountName, const std::vector<TaskSeen>& tasks,
                                Seconds time) {
    AccountState& state = account(accountName);
    Batch batch{.time = time};
    // A received list shows that the service answers, so the recovery row goes ahead of the task
    // rows.
    closeServiceOutage(accountName, state, batch);

    // The views point into the ids of `tasks`, which outlives this set.
    std::unordered_set<std::string_view> seen;
    seen.reserve(tasks.size());
    for (const TaskSeen& task : tasks) {
        // With a repeated id the first entry counts. Otherwise two entries with different results
        // would record a change within one refresh.
        if (!seen.insert(task.id).second) {
            continue;
        }
        auto [entry, added] = state.tasks.try_emplace(task.id);
        TaskState& known = entry->second;
        const bool renamed = !added && known.name != task.name;
        const bool wasFailing = known.failingSince.has_value();
        if (!added && !renamed && task.failing == wasFailing) {
            continue;  // nothing changed: the common case, kept cheap
        }
        if (renamed) {
            // The old name's subject is no longer present.
            batch.writes.push_back({.subject = TaskSubject(accountName, task.id, known.name),
                                    .state = SubjectState{}});
        }
        // The name is part of the subject, so it may be replaced only after the old one has been
        // written as absent.
        known.name = task.name;
        Write write{.subject = TaskSubject(accountName, task.id, task.name)};
        if (added) {
            write.event = EventKind::Added;
            if (task.failing) {
                batch.writes.push_back(write);  // 新增, then 异常 below
            }
        }
        // A task failing at 100 and 160 and passing at 220 gets a Failing row at 100, nothing at
        // 160, and a Recovered row at 220 with since 100. The start must be copied before it is
        // reset.
        if (task.failing && !wasFailing) {
            known.failingSince = time;
            write.event = EventKind::Failing;
        } else if (!task.failing && wasFailing) {
            write.event = EventKind::Recovered;
            write.since = known.failingSince;
            known.failingSince.reset();
        }
        // The state after this refresh goes with the task's last row.
        write.state = TaskStateOf(known.failingSince);
        batch.writes.push_back(std::move(write));
    }

    // Tasks no longer listed, in the order of their ids so that the rows are reproducible.
    std::vector<std::string> gone;
    // The ids are copied first, because erasing inside this loop would invalidate its iterator.
    for (const auto& [id, task] : state.tasks) {
        if (!seen.contains(id)) {
            gone.push_back(id);
        }
    }
    std::sort(gone.begin(), gone.end());
    for (const std::string& id : gone) {
        const auto found = state.tasks.find(id);
        batch.writes.push_back({.subject = TaskSubject(accountName, id, found->second.name),
                                .event = EventKind::Removed,
                                .state = SubjectState{}});
        // Erased before the commit, so that a restatement does not list the task as present again.
        state.tasks.erase(found);
    }
    return commit(accountName, state, std::move(batch));
}

Status Recorder::recordServiceFailure(const std::string& accountName, ServiceFault fault,
                                      Seconds time) {
    AccountState& state = account(accountName);
    const EventKind kind = KindOf(fault);
    // Only a change of kind makes a row; the same fault again leaves the store alone.
    if (state.serviceFailure == kind) {
        lastRowCount_ = 0;
        return Status::Ok();
    }
    // An outage that changes its kind keeps its first start: Unreachable at 100 and TimedOut at
    // 160 give two rows, both with since 100.
    if (!state.serviceFailure) {
        state.serviceFailingSince = time;
    }
    state.serviceFailure = kind;
    Batch batch{.time = time};
    batch.writes.push_back(
        {.subject = AccountSubject(accountName),
         .event = kind,
         .since = state.serviceFailingSince,
         .state = SubjectState{.open = kind, .openSince = state.serviceFailingSince}});
    return commit(accountName, state, std::move(batch));
}

Status Recorder::recordServiceRecovered(const std::string& accountName, Seconds time) {
    AccountState& state = account(accountName);
    Batch batch{.time = time};
    closeServiceOutage(accountName, state, batch);
    // Commits even an empty batch, which lets a pending restatement through.
    return commit(accountName, state, std::move(batch));
}

Status Recorder::recordStarted(const std::string& accountName, Seconds time) {
    // Needed although the row has no state: commit reads the restate flag from it.
    AccountState& state = account(accountName);
    return commit(
        accountName, state,
        {.time = time,
         .writes = {{.subject = AccountSubject(accountName), .event = EventKind::Started}}});
}

Status Recorder::recordStopped(const std::string& accountName, Seconds time) {
    AccountState& state = account(accountName);
    return commit(
        accountName, state,
        {.time = time,
         .writes = {{.subject = AccountSubject(accountName), .event = EventKind::Stopped}}});
}

}  // namespace zarvo::history
