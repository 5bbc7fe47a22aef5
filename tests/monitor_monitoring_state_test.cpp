// The monitoring state's text and tray look after sequences of refreshes.
#include "monitor/monitoring_state.h"

#include "monitor/fetch_failure.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace zarvo {
namespace {

using Clock = MonitoringState::Clock;

// Local time today at hh:mm.
Clock::time_point At(int hour, int minute) {
    // The date comes from the moment of the call, so the times the tests compare lie on one local
    // day, and the clock texts they expect read the same in whichever time zone they run.
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    local.tm_hour = hour;
    local.tm_min = minute;
    // Zeroed seconds put every result on a whole minute. The stale-age cases need this: At(10, 40)
    // minus At(10, 30) must be exactly ten minutes.
    local.tm_sec = 0;
    // A negative flag makes mktime work out whether summer time applies at hh:mm. The flag copied
    // from the present moment could shift the result by an hour on a day when the clocks change.
    local.tm_isdst = -1;
    return Clock::from_time_t(std::mktime(&local));
}

TEST(MonitoringStateTest, TextAndLookFollowTheRefreshes) {
    using Step = std::function<void(MonitoringState&)>;
    struct Case {
        const char* what;
        // Applied in order to one fresh state; an empty list leaves the state as constructed.
        std::vector<Step> steps;
        std::string text;
        TrayLook look;
    };
    // The arguments are the number of tasks, the number failing and the time of the list. With the
    // muted count left out, the expected texts mention no mutes.
    const Step good12 = [](MonitoringState& s) { s.refreshSucceeded(12, 0, At(10, 30)); };
    const Step failing2 = [](MonitoringState& s) { s.refreshSucceeded(12, 2, At(10, 30)); };
    const Step unreachable = [](MonitoringState& s) {
        // Status 0 goes with an outcome that brought no HTTP answer. The flag after it says that
        // an earlier list is still on show, and the time is that of the failure.
        s.refreshFailed(FetchOutcome::Unreachable, 0, true, At(10, 35));
    };
    // A state with no refresh behind it is Grey, a failed refresh makes it Lost whatever the list
    // before it said, and a good one is Failing or Normal depending on whether a failing task is
    // left unmuted.
    const std::vector<Case> cases = {
        {"never started", {}, "未开始监控", TrayLook::Grey},
        {"started, nothing read yet",
         {[](MonitoringState& s) { s.started(); }},
         "未开始监控",
         TrayLook::Grey},
        {"all pass", {good12}, "全部正常（12 个监控项目）", TrayLook::Normal},
        {"no tasks at all",
         {[](MonitoringState& s) { s.refreshSucceeded(0, 0, At(9, 0)); }},
         "全部正常（0 个监控项目）",
         TrayLook::Normal},
        {"two fail", {failing2}, "2 个监控项目异常", TrayLook::Failing},
        {"unreachable with data on show",
         {good12, unreachable},
         "无法连接监控宝服务器（自 10:35 起，显示 10:30 的数据）",
         TrayLook::Lost},
        {"the first failure in a row gives the time",
         {good12, unreachable,
          [](MonitoringState& s) {
              // The later failure replaces the wording but not the start time: the text says HTTP
              // 503, yet still counts from 10:35, when the row of failures began. The 10:30 comes
              // from the last good refresh.
              s.refreshFailed(FetchOutcome::ServiceError, 503, true, At(10, 40));
          }},
         "监控宝服务器返回错误 HTTP 503（自 10:35 起，显示 10:30 的数据）",
         TrayLook::Lost},
        {"rejected at the automatic start, nothing to show",
         {[](MonitoringState& s) {
             // With the flag false the text gives only the start of the failure and no time of a
             // list.
             s.refreshFailed(FetchOutcome::Rejected, 401, false, At(8, 5));
         }},
         "监控宝的用户名和密码不正确（自 08:05 起）",
         TrayLook::Lost},
        {"a failure claiming data when none was ever read",
         {[](MonitoringState& s) {
             // The flag alone is not enough to announce old data. No good refresh has given the
             // state a list time, so the text leaves that part out, just as if the flag were
             // false.
             s.refreshFailed(FetchOutcome::Unreachable, 0, true, At(8, 5));
         }},
         "无法连接监控宝服务器（自 08:05 起）",
         TrayLook::Lost},
        {"a good refresh clears the failure",
         {good12, unreachable, failing2},
         "2 个监控项目异常",
         TrayLook::Failing},
        {"a new failure after recovery starts a new time",
         {good12, unreachable, good12,
          [](MonitoringState& s) {
              // The good refresh in between ended the first row of failures, so this one is dated
              // 11:00 and not 10:35.
              s.refreshFailed(FetchOutcome::Unreachable, 0, true, At(11, 0));
          }},
         "无法连接监控宝服务器（自 11:00 起，显示 10:30 的数据）",
         TrayLook::Lost},
        {"a document past the size cap",
         {good12,
          [](MonitoringState& s) {
              // The trailing true marks the document as oversized. That mark decides the wording,
              // otherwise a ServiceError would be worded by its status, here a puzzling HTTP 200.
              s.refreshFailed(FetchOutcome::ServiceError, 200, true, At(10, 50), true);
          }},
         "监控宝服务器返回的文档过大（自 10:50 起，显示 10:30 的数据）",
         TrayLook::Lost},
        {"no complete answer within the deadline",
         {good12,
          [](MonitoringState& s) { s.refreshFailed(FetchOutcome::TimedOut, 0, true, At(10, 35)); }},
         "监控宝服务器响应超时（自 10:35 起，显示 10:30 的数据）",
         TrayLook::Lost},
        {"timed out at the automatic start, nothing to show",
         {[](MonitoringState& s) { s.refreshFailed(FetchOutcome::TimedOut, 0, false, At(8, 5)); }},
         "监控宝服务器响应超时（自 08:05 起）",
         TrayLook::Lost},
        {"the answer could not be stored",
         {[](MonitoringState& s) {
             // The server did answer with 200, but the outcome, not the status, picks the wording,
             // so the text blames the saving and shows no HTTP code.
             s.refreshFailed(FetchOutcome::LocalWriteFailed, 200, false, At(10, 35));
         }},
         "无法保存监控宝的数据（自 10:35 起）",
         TrayLook::Lost},
        {"the answer could not be stored, the last list still on show",
         {good12,
          [](MonitoringState& s) {
              s.refreshFailed(FetchOutcome::LocalWriteFailed, 200, true, At(10, 35));
          }},
         "无法保存监控宝的数据（自 10:35 起，显示 10:30 的数据）",
         TrayLook::Lost},
        {"one of two failing tasks muted",
         {[](MonitoringState& s) { s.refreshSucceeded(12, 2, At(10, 30), 1); }},
         "2 个监控项目异常（1 个已静音）",
         TrayLook::Failing},
        {"every failing task muted: no badge",
         {[](MonitoringState& s) { s.refreshSucceeded(12, 2, At(10, 30), 2); }},
         "2 个监控项目异常（2 个已静音）",
         TrayLook::Normal},
        {"muted after the refresh",
         {failing2, [](MonitoringState& s) { s.setMutedCount(2); }},
         "2 个监控项目异常（2 个已静音）",
         TrayLook::Normal},
        {"a refresh counts the mutes anew",
         {failing2, failing2},
         "2 个监控项目异常",
         TrayLook::Failing},
        {"stopped forgets everything",
         {failing2, [](MonitoringState& s) { s.stopped(); }},
         "未开始监控",
         TrayLook::Grey},
    };
    for (const Case& c : cases) {
        // Names the case in the output of a failed check, since all cases share the same two
        // EXPECT lines.
        SCOPED_TRACE(c.what);
        // A new state for each case, so no failure time, list time or muted count carries over
        // from the case before.
        MonitoringState state;
        for (const Step& step : c.steps) {
            step(state);
        }
        EXPECT_EQ(state.text(), c.text);
        EXPECT_EQ(state.trayLook(), c.look);
    }
}

// A good state names the time of its task list once that is older than the stale age.
TEST(MonitoringStateTest, GoodStateSaysTheAgeOfAStaleList) {
    using std::chrono::minutes;
    struct Case {
        const char* what;
        // Serves twice: as the count given to the refresh and to derive the expected tray look.
        int failing;
        Clock::duration staleAfter;
        Clock::time_point now;
        std::string text;
    };
    // The list is always from 10:30 and the limit is strict: at 10:40 it is exactly ten minutes
    // old and still fresh, at 10:41 its time appears. A stale age of zero turns the notice off, so
    // even 23:59 shows none.
    const std::vector<Case> cases = {
        {"fresh", 0, minutes(10), At(10, 35), "全部正常（12 个监控项目）"},
        {"just at the stale age", 0, minutes(10), At(10, 40), "全部正常（12 个监控项目）"},
        {"past the stale age", 0, minutes(10), At(10, 41),
         "全部正常（12 个监控项目，显示 10:30 的数据）"},
        {"failing, fresh", 2, minutes(10), At(10, 35), "2 个监控项目异常"},
        {"failing, past the stale age", 2, minutes(10), At(11, 30),
         "2 个监控项目异常（显示 10:30 的数据）"},
        {"no stale age set", 0, Clock::duration::zero(), At(23, 59), "全部正常（12 个监控项目）"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MonitoringState state;
        state.setStaleAfter(c.staleAfter);
        state.refreshSucceeded(12, c.failing, At(10, 30));
        EXPECT_EQ(state.text(c.now), c.text);
        // Age changes only the text. A stale list with nothing failing keeps the Normal look.
        EXPECT_EQ(state.trayLook(), c.failing > 0 ? TrayLook::Failing : TrayLook::Normal);
    }
}

// The age of the list under a wall clock that is set back or jumps ahead: the boot clock, which
// nobody sets, still tells an old list.
TEST(MonitoringStateTest, StaleAgeHoldsWhenTheClockIsSetBackOrAhead) {
    using namespace std::chrono_literals;
    // Both movements are offsets from the moment the list was read, one for each clock, so a case
    // can let the clocks disagree.
    struct Case {
        const char* what;
        Clock::duration wallMoved;
        BootClock::duration bootMoved;
        std::string text;
    };
    // The list counts as old once either clock puts it past ten minutes. Set back an hour, the
    // wall clock reads 49 minutes before the list, but the boot clock's eleven minutes still give
    // it away. Two years ahead, the boot clock has moved one minute and the wall clock alone
    // decides.
    const std::vector<Case> cases = {
        {"five minutes on", 5min, 5min, "全部正常（12 个监控项目）"},
        {"eleven minutes on", 11min, 11min, "全部正常（12 个监控项目，显示 10:30 的数据）"},
        {"set back an hour, then eleven minutes on", -1h + 11min, 11min,
         "全部正常（12 个监控项目，显示 10:30 的数据）"},
        {"set back a day, then five minutes on", -24h + 5min, 5min, "全部正常（12 个监控项目）"},
        // Until the next list, which the jump itself brings at once (the sleep detector).
        {"two years ahead, a minute on", 2 * 365 * 24h + 1min, 1min,
         "全部正常（12 个监控项目，显示 10:30 的数据）"},
    };
    // A fixed reading keeps the cases independent of the machine's real uptime; only the distance
    // from it matters.
    const BootClock::time_point boot(3h);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MonitoringState state;
        state.setStaleAfter(10min);
        // The muted count of 0 is spelled out because the boot reading comes after it in the
        // argument list.
        state.refreshSucceeded(12, 0, At(10, 30), 0, boot);
        EXPECT_EQ(state.text(At(10, 30) + c.wallMoved, boot + c.bootMoved), c.text);
    }
}

// Muted tasks and the age of a stale list share the one pair of parentheses.
TEST(MonitoringStateTest, MutedCountAndStaleAgeShareTheParentheses) {
    MonitoringState state;
    state.setStaleAfter(std::chrono::minutes(10));
    state.refreshSucceeded(12, 2, At(10, 30), 1);
    // The list is 30 minutes old against a limit of ten, so both notes apply: the mutes come
    // first, then the list time, parted by a comma.
    EXPECT_EQ(state.text(At(11, 0)), "2 个监控项目异常（1 个已静音，显示 10:30 的数据）");
}

TEST(MonitoringStateTest, StaleAgeOutlivesStopAndStart) {
    MonitoringState state;
    // Set only once, before the stop. Stopping drops the counts and the list but must keep this
    // setting, or the text at 11:00 would not name the 10:30 list.
    state.setStaleAfter(std::chrono::minutes(10));
    state.stopped();
    state.started();
    state.refreshSucceeded(3, 0, At(10, 30));
    EXPECT_EQ(state.text(At(11, 0)), "全部正常（3 个监控项目，显示 10:30 的数据）");
    // A failure's text already names the time of the data it shows.
    state.refreshFailed(FetchOutcome::Unreachable, 0, true, At(11, 0));
    // By 12:00 the list is 90 minutes old, but its time appears only once. The 11:00 is the time
    // of the failure, not of the call.
    EXPECT_EQ(state.text(At(12, 0)), "无法连接监控宝服务器（自 11:00 起，显示 10:30 的数据）");
}

TEST(StartFailureTest, OneTextForEveryOutcome) {
    struct Case {
        FetchResult answer;
        std::string text;
    };
    // Designated initializers must follow the order in which the members are declared, and members
    // left out keep their defaults. A case therefore names only what should affect the wording.
    const std::vector<Case> cases = {
        {{.curlCode = 7, .outcome = FetchOutcome::Unreachable},
         "无法连接监控宝服务器，请检查网络连接！"},
        {{.httpStatus = 401, .outcome = FetchOutcome::Rejected},
         "监控宝的用户名和密码不正确，请重新输入！"},
        // A good answer that held no task list.
        {{.httpStatus = 200, .outcome = FetchOutcome::Ok},
         "监控宝的用户名和密码不正确，请重新输入！"},
        {{.httpStatus = 503, .outcome = FetchOutcome::ServiceError},
         "监控宝服务器返回错误（HTTP 503），请稍后再试！"},
        {{.curlCode = 63,
          .httpStatus = 200,
          .outcome = FetchOutcome::ServiceError,
          .oversized = true},
         "监控宝服务器返回的文档过大，请稍后再试！"},
        {{.curlCode = 28, .outcome = FetchOutcome::TimedOut}, "监控宝服务器响应超时，请稍后再试！"},
        {{.curlCode = 23,
          .outcome = FetchOutcome::LocalWriteFailed,
          .localError = "Permission denied"},
         "无法在工作目录中保存数据（Permission denied），请检查磁盘空间和权限！"},
    };
    for (const Case& c : cases) {
        // These are the same sentences that DescribeFetchFailure gives for
        // FailureWording::StartBox in the next test, so a change of wording has to be made in both
        // tables.
        EXPECT_EQ(StartFailure(c.answer).str(), c.text);
    }
}

// Each kind of failure has one short wording (the state line, the trial connection) and one for
// the box after a failed start, which says what to do.
TEST(FetchFailureTest, EveryOutcomeHasALineAndABoxWording) {
    struct Case {
        FetchResult answer;
        std::string line;
        std::string box;
    };
    // For a ServiceError the oversized and tooManyTasks marks come before the HTTP status, which
    // is 200 in those cases. The box for too many tasks does not suggest trying again later. When
    // localError is empty, the parentheses go with it.
    const std::vector<Case> cases = {
        {{.curlCode = 7, .outcome = FetchOutcome::Unreachable},
         "无法连接监控宝服务器",
         "无法连接监控宝服务器，请检查网络连接！"},
        {{.httpStatus = 403, .outcome = FetchOutcome::Rejected},
         "监控宝的用户名和密码不正确",
         "监控宝的用户名和密码不正确，请重新输入！"},
        // A good answer whose file held no task list: the account was not accepted.
        {{.httpStatus = 200, .outcome = FetchOutcome::Ok},
         "监控宝的用户名和密码不正确",
         "监控宝的用户名和密码不正确，请重新输入！"},
        {{.httpStatus = 500, .outcome = FetchOutcome::ServiceError},
         "监控宝服务器返回错误 HTTP 500",
         "监控宝服务器返回错误（HTTP 500），请稍后再试！"},
        {{.httpStatus = 200, .outcome = FetchOutcome::ServiceError, .oversized = true},
         "监控宝服务器返回的文档过大",
         "监控宝服务器返回的文档过大，请稍后再试！"},
        {{.httpStatus = 200, .outcome = FetchOutcome::ServiceError, .tooManyTasks = true},
         "任务过多：监控项目超过 100000 个",
         "任务过多：监控项目超过 100000 个，无法监控这个账号！"},
        {{.httpStatus = 200, .outcome = FetchOutcome::ServiceError, .tooManyTasks = true},
         "任务过多：监控项目超过 100000 个",
         "任务过多：监控项目超过 100000 个，无法监控这个账号！"},
        {{.curlCode = 28, .outcome = FetchOutcome::TimedOut},
         "监控宝服务器响应超时",
         "监控宝服务器响应超时，请稍后再试！"},
        {{.curlCode = 23, .outcome = FetchOutcome::LocalWriteFailed, .localError = "No space"},
         "无法保存监控宝的数据（No space）",
         "无法在工作目录中保存数据（No space），请检查磁盘空间和权限！"},
        {{.curlCode = 23, .outcome = FetchOutcome::LocalWriteFailed},
         "无法保存监控宝的数据",
         "无法在工作目录中保存数据，请检查磁盘空间和权限！"},
    };
    for (const Case& c : cases) {
        // Both wordings come from the same result, so a new outcome needs a text for each.
        EXPECT_EQ(DescribeFetchFailure(c.answer, FailureWording::Line).str(), c.line);
        EXPECT_EQ(DescribeFetchFailure(c.answer, FailureWording::StartBox).str(), c.box);
    }
}

TEST(MonitoringStateTest, BadgeCountsTheFailingTasksNotMuted) {
    MonitoringState state;
    state.refreshSucceeded(12, 3, At(10, 30), 1);
    EXPECT_EQ(state.failingCount(), 3);
    EXPECT_EQ(state.mutedCount(), 1);
    // The badge is what fails minus what is muted: 3 - 1 = 2.
    EXPECT_EQ(state.badgeCount(), 2);
    state.setMutedCount(5);  // no more than fail
    // Five mutes against three failing tasks count as three, which gives 0 and not -2.
    EXPECT_EQ(state.badgeCount(), 0);
}

TEST(MonitoringStateTest, BadgeTextStopsAt99) {
    EXPECT_EQ(FailingBadgeText(1), "1");
    // 99 is the last number written out; from 100 on the text stays the same length.
    EXPECT_EQ(FailingBadgeText(99), "99");
    EXPECT_EQ(FailingBadgeText(100), "99+");
    EXPECT_EQ(FailingBadgeText(10'000), "99+");
}

}  // namespace
}  // namespace zarvo

namespace zarvo {
namespace {

// Several accounts in one line: counted together, a failed service in its own words, the badge
// summing only what shows as failing; one account alone reads as it always did.
TEST(AccountsStateTest, CountsEveryAccountAndNamesEachFailedService) {
    // One reading is shared by the refreshes and the texts, so no list has any age and the clock
    // time expected at the end matches the one recorded.
    const auto now = MonitoringState::Clock::now();
    MonitoringState main;
    main.refreshSucceeded(12, 2, now);
    MonitoringState shop;
    // Its one failing task is muted, so it adds to the failing and muted totals but nothing to the
    // badge.
    shop.refreshSucceeded(3, 1, now, 1);
    MonitoringState refused;
    refused.refreshFailed(FetchOutcome::Rejected, 401, false, now);
    MonitoringState stale;  // failing tasks of an old list do not count in the badge
    stale.refreshSucceeded(4, 4, now);
    // The failure turns this account from Failing to Lost, which takes its four tasks out of both
    // the total and the badge.
    stale.refreshFailed(FetchOutcome::TimedOut, 0, true, now);
    MonitoringState stopped;

    struct Case {
        // Each entry pairs a display name with a pointer to a state, so the states above must live
        // as long as the cases that refer to them.
        std::vector<AccountStateOf> accounts;
        std::string text;
        int badge;
        TrayLook look;
    };
    // For demo and shop the failing tasks add up to 2 + 1 = 3 with one muted, so the badge is 2.
    // The account total includes failed accounts, hence three beside bad and old. Failing outranks
    // Lost, and Lost outranks Grey. An account that was never started adds no words next to a
    // failed one.
    const std::vector<Case> cases{
        {{{"demo", &main}}, main.text(now), 2, TrayLook::Failing},
        {{{"demo", &main}, {"shop", &shop}},
         "3 个监控项目异常（1 个已静音，共 2 个账号）",
         2,
         TrayLook::Failing},
        {{{"demo", &main}, {"bad", &refused}, {"old", &stale}},
         "2 个监控项目异常（共 3 个账号）；bad：账号被拒绝；old：超时",
         2,
         TrayLook::Failing},
        {{{"bad", &refused}, {"none", &stopped}}, "bad：账号被拒绝", 0, TrayLook::Lost},
        {{{"none", &stopped}, {"also", &stopped}}, "未开始监控", 0, TrayLook::Grey},
    };
    for (const Case& c : cases) {
        const AccountsState states(c.accounts);
        EXPECT_EQ(states.describe(now).str(), c.text);
        EXPECT_EQ(states.badgeCount(), c.badge) << c.text;
        EXPECT_EQ(states.trayLook(), c.look) << c.text;
    }
    const AccountsState two({{"demo", &main}, {"bad", &refused}});
    // ASSERT stops the test here if the count is wrong, because the next check reads the second
    // element.
    ASSERT_EQ(two.lines(now).size(), 2u);
    // Lines follow the order of the accounts. Each has the account's name and its full state text
    // with the failure time, where the joined description uses only a few words.
    EXPECT_EQ(two.lines(now)[1].str(),
              "bad：监控宝的用户名和密码不正确（自 " + LocalClockText(now) + " 起）");
}

}  // namespace
}  // namespace zarvo
