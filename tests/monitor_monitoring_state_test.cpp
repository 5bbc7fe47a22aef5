// The monitoring state's text and tray look after sequences of refreshes.
#include "monitor/monitoring_state.h"

#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace zarvo {
namespace {

using Clock = MonitoringState::Clock;

// Local time today at hh:mm.
Clock::time_point At(int hour, int minute) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = 0;
    local.tm_isdst = -1;
    return Clock::from_time_t(std::mktime(&local));
}

TEST(MonitoringStateTest, TextAndLookFollowTheRefreshes) {
    using Step = std::function<void(MonitoringState&)>;
    struct Case {
        const char* what;
        std::vector<Step> steps;
        std::string text;
        TrayLook look;
    };
    const Step good12 = [](MonitoringState& s) { s.refreshSucceeded(12, 0, At(10, 30)); };
    const Step failing2 = [](MonitoringState& s) { s.refreshSucceeded(12, 2, At(10, 30)); };
    const Step unreachable = [](MonitoringState& s) {
        s.refreshFailed(FetchOutcome::Unreachable, 0, true, At(10, 35));
    };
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
         TrayLook::Grey},
        {"the first failure in a row gives the time",
         {good12, unreachable,
          [](MonitoringState& s) {
              s.refreshFailed(FetchOutcome::ServiceError, 503, true, At(10, 40));
          }},
         "监控宝服务器返回错误 HTTP 503（自 10:35 起，显示 10:30 的数据）",
         TrayLook::Grey},
        {"rejected at the automatic start, nothing to show",
         {[](MonitoringState& s) {
             s.refreshFailed(FetchOutcome::Rejected, 401, false, At(8, 5));
         }},
         "监控宝的用户名和密码不正确（自 08:05 起）",
         TrayLook::Grey},
        {"a failure claiming data when none was ever read",
         {[](MonitoringState& s) {
             s.refreshFailed(FetchOutcome::Unreachable, 0, true, At(8, 5));
         }},
         "无法连接监控宝服务器（自 08:05 起）",
         TrayLook::Grey},
        {"a good refresh clears the failure",
         {good12, unreachable, failing2},
         "2 个监控项目异常",
         TrayLook::Failing},
        {"a new failure after recovery starts a new time",
         {good12, unreachable, good12,
          [](MonitoringState& s) {
              s.refreshFailed(FetchOutcome::Unreachable, 0, true, At(11, 0));
          }},
         "无法连接监控宝服务器（自 11:00 起，显示 10:30 的数据）",
         TrayLook::Grey},
        {"a document past the size cap",
         {good12,
          [](MonitoringState& s) {
              s.refreshFailed(FetchOutcome::ServiceError, 200, true, At(10, 50), true);
          }},
         "监控宝服务器返回的文档过大（自 10:50 起，显示 10:30 的数据）",
         TrayLook::Grey},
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
        SCOPED_TRACE(c.what);
        MonitoringState state;
        for (const Step& step : c.steps) {
            step(state);
        }
        EXPECT_EQ(state.text(), c.text);
        EXPECT_EQ(state.trayLook(), c.look);
    }
}

TEST(MonitoringStateTest, BadgeCountsTheFailingTasksNotMuted) {
    MonitoringState state;
    state.refreshSucceeded(12, 3, At(10, 30), 1);
    EXPECT_EQ(state.failingCount(), 3);
    EXPECT_EQ(state.mutedCount(), 1);
    EXPECT_EQ(state.badgeCount(), 2);
    state.setMutedCount(5);  // no more than fail
    EXPECT_EQ(state.badgeCount(), 0);
}

TEST(MonitoringStateTest, BadgeTextStopsAt99) {
    EXPECT_EQ(FailingBadgeText(1), "1");
    EXPECT_EQ(FailingBadgeText(99), "99");
    EXPECT_EQ(FailingBadgeText(100), "99+");
    EXPECT_EQ(FailingBadgeText(10'000), "99+");
}

}  // namespace
}  // namespace zarvo
