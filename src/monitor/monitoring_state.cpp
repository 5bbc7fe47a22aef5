/*
 * Keeps what the refreshes of one account brought and derives a status text and a tray look from
 * it. started, stopped and passwordUnavailable wipe the state, refreshSucceeded and refreshFailed
 * fill it, and describe and trayLook only read it. A failure leaves the last good list's counts
 * and time in place, and a success clears the failure. AccountsState merges several such states
 * anew on each call; it holds only pointers to them, so they must outlive it.
 */
#include "monitor/monitoring_state.h"

#include "monitor/fetch_failure.h"
#include "text/time_text.h"

#include <algorithm>
#include <string>

namespace zarvo {

// Assigning a fresh object resets every field, later additions included. The stale age is a
// setting and not knowledge about the service, so it is carried across.
void MonitoringState::stopped() {
    const Clock::duration staleAfter = m_staleAfter;
    *this = MonitoringState{};
    m_staleAfter = staleAfter;
}

void MonitoringState::started() {
    // Drops the counts, good list and failure of an earlier run, so that the new run does not
    // report them as its own.
    stopped();
    m_running = true;
}

void MonitoringState::passwordUnavailable() {
    stopped();
    // Running is set although no login takes place: AccountsState skips accounts that are not
    // running and would leave the missing password out of its line. The tray look is grey, as
    // there is no good list. Refresh results do not clear m_lacksPassword; stopped() and started()
    // do.
    m_running = true;
    m_lacksPassword = true;
}

void MonitoringState::refreshSucceeded(int taskCount, int failingCount, Clock::time_point now,
                                       int mutedCount, BootClock::time_point sinceBoot) {
    m_running = true;
    m_hasGoodList = true;
    m_taskCount = taskCount;
    m_failingCount = failingCount;
    // Has to follow the assignment of m_failingCount, which is the upper limit setMutedCount
    // clamps to.
    setMutedCount(mutedCount);
    m_goodAt = now;
    m_goodAtSinceBoot = sinceBoot;
    m_failure.reset();
}

void MonitoringState::setMutedCount(int mutedCount) {
    // Keeps badgeCount() from going below 0: 5 muted with 3 failing is stored as 3, which gives a
    // badge of 0. std::clamp needs its upper limit to be no less than the lower one, so the
    // failing count must not be negative.
    m_mutedCount = std::clamp(mutedCount, 0, m_failingCount);
}

void MonitoringState::refreshFailed(FetchOutcome outcome, long status, bool showingData,
                                    Clock::time_point now, bool oversized) {
    refreshFailed({.httpStatus = status, .outcome = outcome, .oversized = oversized}, showingData,
                  now);
}

void MonitoringState::refreshFailed(const FetchResult& answer, bool showingData,
                                    Clock::time_point now) {
    m_running = true;
    // Read before m_failure is replaced, so a row of failures keeps its first time: after failures
    // at 10:35 and 10:40 the text still says 10:35. A success in between resets m_failure and the
    // next failure starts a new row.
    const Clock::time_point since = m_failure ? m_failure->since : now;
    // Without a good list m_goodAt holds no reading, so showingData is forced to false and
    // failureText does not print that time.
    m_failure =
        Failure{.answer = answer, .since = since, .showingData = showingData && m_hasGoodList};
}

std::string MonitoringState::text(Clock::time_point now, BootClock::time_point sinceBoot) const {
    return describe(now, sinceBoot).str();
}

TrText MonitoringState::describe(Clock::time_point now, BootClock::time_point sinceBoot) const {
    // Comes first because the state is also marked as running here, and the next test would call
    // it not started.
    if (m_lacksPassword) {
        return ZARVO_TR("MonitoringState", "密码不可用");
    }
    // A run whose first refresh has not ended has neither a failure nor a good list, and gets the
    // same text as no run at all.
    if (!m_running || (!m_failure && !m_hasGoodList)) {
        return ZARVO_TR("MonitoringState", "未开始监控");
    }
    // Must precede the good text: m_hasGoodList stays true through a failure, so testing it first
    // would hide the failure.
    if (m_failure) {
        return failureText();
    }
    return goodText(now, sinceBoot);
}

TrText MonitoringState::failureText() const {
    TrText what = DescribeFetchFailure(m_failure->answer, FailureWording::Line);
    if (m_failure->showingData) {
        return ZARVO_TR("MonitoringState", "%1（自 %2 起，显示 %3 的数据）")
            .arg(std::move(what))
            .arg(LocalClockText(m_failure->since))
            .arg(LocalClockText(m_goodAt));
    }
    return ZARVO_TR("MonitoringState", "%1（自 %2 起）")
        .arg(std::move(what))
        .arg(LocalClockText(m_failure->since));
}

// The last refresh was good; once its list is stale the text says when it was read.
TrText MonitoringState::goodText(Clock::time_point now, BootClock::time_point sinceBoot) const {
    // The limit itself still counts as fresh: with 10 minutes allowed, a list read at 10:30 turns
    // stale just after 10:40. If the wall clock is set back to 10:00 its age is negative, and the
    // boot clock's age decides.
    const bool stale =
        m_staleAfter > Clock::duration::zero() &&
        (now - m_goodAt > m_staleAfter || sinceBoot - m_goodAtSinceBoot > m_staleAfter);
    const std::string readAt = LocalClockText(m_goodAt);
    if (m_failingCount == 0) {
        return stale ? ZARVO_TR_N("MonitoringState", "全部正常（%n 个监控项目，显示 %1 的数据）")
                           .counting(m_taskCount)
                           .arg(readAt)
                     : ZARVO_TR_N("MonitoringState", "全部正常（%n 个监控项目）")
                           .counting(m_taskCount);
    }
    // The place of the time differs between the texts: it fills %2 here, after the muted count,
    // and %1 where no muted count is shown. The order of the arg calls has to match.
    if (m_mutedCount > 0 && stale) {
        return ZARVO_TR_N("MonitoringState", "%n 个监控项目异常（%1 个已静音，显示 %2 的数据）")
            .counting(m_failingCount)
            .arg(m_mutedCount)
            .arg(readAt);
    }
    if (m_mutedCount > 0) {
        return ZARVO_TR_N("MonitoringState", "%n 个监控项目异常（%1 个已静音）")
            .counting(m_failingCount)
            .arg(m_mutedCount);
    }
    if (stale) {
        return ZARVO_TR_N("MonitoringState", "%n 个监控项目异常（显示 %1 的数据）")
            .counting(m_failingCount)
            .arg(readAt);
    }
    return ZARVO_TR_N("MonitoringState", "%n 个监控项目异常").counting(m_failingCount);
}

TrayLook MonitoringState::trayLook() const {
    // A failure outranks the counts kept from the last good list, so old failing tasks do not show
    // as Failing while the service is out of reach.
    if (m_running && m_failure) {
        return TrayLook::Lost;
    }
    if (!m_running || !lastRefreshGood()) {
        return TrayLook::Grey;
    }
    // Muted tasks do not count here: with 2 failing and both muted the look is Normal, while
    // describe still reports 2 failing tasks.
    return badgeCount() > 0 ? TrayLook::Failing : TrayLook::Normal;
}

// Each entry's state pointer must be set, since the methods below dereference it.
AccountsState::AccountsState(std::vector<AccountStateOf> accounts)
    : m_accounts(std::move(accounts)) {}

TrText AccountsState::describe(MonitoringState::Clock::time_point now) const {
    // The boot clock is read during this call through the default argument, so `now` should be the
    // present moment for the two ages to agree.
    if (m_accounts.size() == 1) {
        return m_accounts.front().state->describe(now);
    }
    int tasks = 0;
    int failing = 0;
    int muted = 0;
    bool anyGood = false;
    std::vector<TrText> failures;
    for (const AccountStateOf& account : m_accounts) {
        const MonitoringState& state = *account.state;
        if (!state.running()) {
            continue;
        }
        // Tested before failure(), which is null for an account that never tried to log in; it
        // would otherwise drop out of the line.
        if (state.lacksPassword()) {
            failures.push_back(ZARVO_TR("MonitoringState", "%1：%2")
                                   .arg(account.name)
                                   .arg(ZARVO_TR("MonitoringState", "密码不可用")));
            continue;
        }
        // The counts a failed account keeps from its last good list stay out of the sums, which
        // therefore cover only accounts whose last refresh was good.
        if (const FetchResult* failure = state.failure()) {
            failures.push_back(ZARVO_TR("MonitoringState", "%1：%2")
                                   .arg(account.name)
                                   .arg(DescribeFetchFailure(*failure, FailureWording::Account)));
        } else if (state.lastRefreshGood()) {
            anyGood = true;
            tasks += state.taskCount();
            failing += state.failingCount();
            muted += state.mutedCount();
        }
    }
    // Reached with no accounts, with none running, or while the first refreshes are still under
    // way. Past this point `parts` gets at least one entry, which parts.front() below relies on.
    if (!anyGood && failures.empty()) {
        return ZARVO_TR("MonitoringState", "未开始监控");
    }
    // Counts the accounts given, including those stopped or failed, and not just the ones behind
    // the task sums.
    const auto accountCount = static_cast<long long>(m_accounts.size());
    std::vector<TrText> parts;
    if (anyGood) {
        if (failing == 0) {
            parts.push_back(ZARVO_TR_N("MonitoringState", "全部正常（%n 个监控项目，共 %1 个账号）")
                                .counting(tasks)
                                .arg(accountCount));
        } else if (muted > 0) {
            parts.push_back(
                ZARVO_TR_N("MonitoringState", "%n 个监控项目异常（%1 个已静音，共 %2 个账号）")
                    .counting(failing)
                    .arg(static_cast<long long>(muted))
                    .arg(accountCount));
        } else {
            parts.push_back(ZARVO_TR_N("MonitoringState", "%n 个监控项目异常（共 %1 个账号）")
                                .counting(failing)
                                .arg(accountCount));
        }
    }
    parts.insert(parts.end(), failures.begin(), failures.end());
    TrText line = std::move(parts.front());
    for (std::size_t i = 1; i < parts.size(); ++i) {
        // Joins by nesting, so the separator stays translatable: parts A, B and C become "A；B" and
        // then "A；B；C".
        line = ZARVO_TR("MonitoringState", "%1；%2").arg(std::move(line)).arg(std::move(parts[i]));
    }
    return line;
}

std::vector<TrText> AccountsState::lines(MonitoringState::Clock::time_point now) const {
    std::vector<TrText> result;
    for (const AccountStateOf& account : m_accounts) {
        result.push_back(ZARVO_TR("MonitoringState", "%1：%2")
                             .arg(account.name)
                             .arg(account.state->describe(now)));
    }
    return result;
}

int AccountsState::badgeCount() const {
    int count = 0;
    for (const AccountStateOf& account : m_accounts) {
        // An account that is Lost still holds its old counts, so the look is checked first: 2
        // unmuted failing tasks in one account and 3 old ones in a lost account give 2.
        if (account.state->trayLook() == TrayLook::Failing) {
            count += account.state->badgeCount();
        }
    }
    return count;
}

TrayLook AccountsState::trayLook() const {
    // Known failing tasks outrank a lost account, so this comes before the loop that can return
    // Lost.
    if (badgeCount() > 0) {
        return TrayLook::Failing;
    }
    bool anyRunning = false;
    bool anyGrey = false;
    for (const AccountStateOf& account : m_accounts) {
        if (account.state->running()) {
            anyRunning = true;
            const TrayLook look = account.state->trayLook();
            if (look == TrayLook::Lost) {
                return TrayLook::Lost;
            }
            // One running account still waiting for its first refresh keeps the whole icon grey,
            // even when the others are normal. Stopped accounts have no say.
            anyGrey = anyGrey || look == TrayLook::Grey;
        }
    }
    return anyRunning && !anyGrey ? TrayLook::Normal : TrayLook::Grey;
}

std::string LocalClockText(MonitoringState::Clock::time_point time) {
    return FormatTime(time, "%H:%M", TimeZone::Local);
}

TrText StartFailure(const FetchResult& answer) {
    return DescribeFetchFailure(answer, FailureWording::StartBox);
}

std::string FailingBadgeText(int failingCount) {
    // A count of 0 gives "0", so leaving the badge off is up to the caller.
    return failingCount > 99 ? "99+" : std::to_string(failingCount);
}

}  // namespace zarvo
