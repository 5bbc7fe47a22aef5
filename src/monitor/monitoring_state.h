// What the monitoring knows at this moment, in one place, with the text and the look that tell
// the user.
#pragma once

#include "clock/boot_clock.h"
#include "monitor/fetch.h"
#include "text/tr_text.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace zarvo {

// How the tray icon shows the state.
enum class TrayLook {
    Normal,   // every task passes
    Failing,  // some tasks fail: the icon carries their number
    Grey,     // not monitoring, or no refresh has ended yet
    Lost,     // monitoring, but the last refresh did not reach the service (or was refused)
};

class MonitoringState {
public:
    using Clock = std::chrono::system_clock;

    // Monitoring stopped (or never started): nothing is known.
    void stopped();
    // Monitoring started; no refresh has ended yet.
    void started();
    // Monitoring was asked for, but the account has no password that could be sent: it does
    // not log in until one is there.
    void passwordUnavailable();
    // A refresh read a task list of `taskCount` tasks, `failingCount` of them failing, of which
    // `mutedCount` are muted. `now` is the wall clock's reading and `sinceBoot` the boot
    // clock's, at the same moment.
    void refreshSucceeded(int taskCount, int failingCount, Clock::time_point now,
                          int mutedCount = 0, BootClock::time_point sinceBoot = BootClock::now());
    // Tasks were muted or unmuted since: `mutedCount` of the failing tasks are muted now.
    void setMutedCount(int mutedCount);
    // A refresh ended without a task list. `outcome` is how the answer ended (an answer without a
    // task-list document counts as Rejected); `status` its HTTP status. `showingData` tells
    // whether the last good task list is still on show.
    // `oversized` when the document went past the size cap.
    void refreshFailed(FetchOutcome outcome, long status, bool showingData, Clock::time_point now,
                       bool oversized = false);
    // The same, keeping all that `answer` says (why a local write failed, a refused folder).
    void refreshFailed(const FetchResult& answer, bool showingData, Clock::time_point now);
    // A task list read longer ago than `age` is no longer called fresh: the text then says when
    // it was read. Zero (the default) never does. Kept through stopped() and started(). The age
    // is taken on both clocks, and the list is stale when either says so: a wall clock set back
    // does not keep an old list fresh (the boot clock's age does not go back).
    void setStaleAfter(Clock::duration age) { m_staleAfter = age; }

    bool running() const { return m_running; }
    bool lacksPassword() const { return m_lacksPassword; }
    bool lastRefreshGood() const { return m_failure == std::nullopt && m_hasGoodList; }
    int taskCount() const { return m_taskCount; }
    int failingCount() const { return m_failingCount; }
    int mutedCount() const { return m_mutedCount; }
    // What the tray badge counts: the failing tasks that are not muted.
    int badgeCount() const { return m_failingCount - m_mutedCount; }
    // When the task list on show was read, while there is one.
    std::optional<Clock::time_point> goodListAt() const {
        return m_hasGoodList ? std::optional(m_goodAt) : std::nullopt;
    }
    // How the last refresh failed, while it is the last; null otherwise.
    const FetchResult* failure() const { return m_failure ? &m_failure->answer : nullptr; }

    // The state in words at `now`, e.g. "全部正常（12 个监控项目）",
    // "2 个监控项目异常（1 个已静音）", "全部正常（12 个监控项目，显示 10:30 的数据）" once the
    // list is stale, or
    // "无法连接监控宝服务器（自 10:35 起，显示 10:30 的数据）".
    std::string text(Clock::time_point now,
                     BootClock::time_point sinceBoot = BootClock::now()) const;
    std::string text() const { return text(Clock::now()); }
    // The same, translatable.
    TrText describe(Clock::time_point now,
                    BootClock::time_point sinceBoot = BootClock::now()) const;
    TrayLook trayLook() const;

private:
    struct Failure {
        FetchResult answer;       // its outcome, status and whether it was oversized
        Clock::time_point since;  // the first failed refresh in a row
        bool showingData = false;
    };

    TrText failureText() const;
    TrText goodText(Clock::time_point now, BootClock::time_point sinceBoot) const;

    bool m_running = false;
    bool m_lacksPassword = false;
    bool m_hasGoodList = false;
    int m_taskCount = 0;
    int m_failingCount = 0;
    int m_mutedCount = 0;                     // of the failing tasks
    Clock::time_point m_goodAt;               // when the task list on show was read
    BootClock::time_point m_goodAtSinceBoot;  // the same on the boot clock
    std::optional<Failure> m_failure;
    Clock::duration m_staleAfter = Clock::duration::zero();
};

// One account's name and state, among several.
struct AccountStateOf {
    std::string name;
    const MonitoringState* state = nullptr;
};

// The state of every account monitored in one window, the main account first: one line for
// all, one line per account, the tray's look and badge. With one account it is that account's
// own state, word for word.
class AccountsState {
public:
    explicit AccountsState(std::vector<AccountStateOf> accounts);

    // The tasks of every account with a good last refresh counted together, and each account
    // whose service failed in a few words: "1 个监控项目异常（共 2 个账号）；shop：账号被拒绝".
    TrText describe(MonitoringState::Clock::time_point now) const;
    // "<name>：<its state>" for each account.
    std::vector<TrText> lines(MonitoringState::Clock::time_point now) const;
    // Failing as soon as one account shows failing tasks that are not muted (the badge counts
    // those of every account); lost when an account's last refresh failed and no task shows
    // failing; grey when nothing runs.
    TrayLook trayLook() const;
    int badgeCount() const;

private:
    std::vector<AccountStateOf> m_accounts;
};

// What the user is told when a start of the monitoring ended with `answer` instead of a task
// list, e.g. "无法连接监控宝服务器，请检查网络连接！". An Ok answer here held no task list: like
// Rejected, the account was not accepted.
TrText StartFailure(const FetchResult& answer);

// "HH:MM" of `time` in local time.
std::string LocalClockText(MonitoringState::Clock::time_point time);

// The badge text for `failingCount` failing tasks: the number, "99+" above 99.
std::string FailingBadgeText(int failingCount);

}  // namespace zarvo
