#include "monitor/monitoring_state.h"

#include <algorithm>
#include <ctime>

namespace zarvo {

void MonitoringState::stopped() {
    *this = MonitoringState{};
}

void MonitoringState::started() {
    *this = MonitoringState{};
    running_ = true;
}

void MonitoringState::refreshSucceeded(int taskCount, int failingCount, Clock::time_point now,
                                       int mutedCount) {
    running_ = true;
    hasGoodList_ = true;
    taskCount_ = taskCount;
    failingCount_ = failingCount;
    setMutedCount(mutedCount);
    goodAt_ = now;
    failure_.reset();
}

void MonitoringState::setMutedCount(int mutedCount) {
    mutedCount_ = std::clamp(mutedCount, 0, failingCount_);
}

void MonitoringState::refreshFailed(FetchOutcome outcome, long status, bool showingData,
                                    Clock::time_point now, bool oversized) {
    running_ = true;
    const Clock::time_point since = failure_ ? failure_->since : now;
    failure_ = Failure{.outcome = outcome,
                       .status = status,
                       .oversized = oversized,
                       .since = since,
                       .showingData = showingData && hasGoodList_};
}

std::string MonitoringState::text() const {
    if (!running_) {
        return "未开始监控";
    }
    if (failure_) {
        std::string what;
        switch (failure_->outcome) {
            case FetchOutcome::Rejected:
                what = "监控宝的用户名和密码不正确";
                break;
            case FetchOutcome::ServiceError:
                what = failure_->oversized
                           ? "监控宝服务器返回的文档过大"
                           : "监控宝服务器返回错误 HTTP " + std::to_string(failure_->status);
                break;
            case FetchOutcome::Unreachable:
            case FetchOutcome::Ok:
                what = "无法连接监控宝服务器";
                break;
        }
        std::string text = what + "（自 " + LocalClockText(failure_->since) + " 起";
        if (failure_->showingData) {
            text += "，显示 " + LocalClockText(goodAt_) + " 的数据";
        }
        return text + "）";
    }
    if (!hasGoodList_) {
        return "未开始监控";
    }
    if (failingCount_ > 0) {
        const std::string text = std::to_string(failingCount_) + " 个监控项目异常";
        return mutedCount_ > 0 ? text + "（" + std::to_string(mutedCount_) + " 个已静音）" : text;
    }
    return "全部正常（" + std::to_string(taskCount_) + " 个监控项目）";
}

TrayLook MonitoringState::trayLook() const {
    if (!running_ || !lastRefreshGood()) {
        return TrayLook::Grey;
    }
    return badgeCount() > 0 ? TrayLook::Failing : TrayLook::Normal;
}

std::string LocalClockText(MonitoringState::Clock::time_point time) {
    const std::time_t seconds = MonitoringState::Clock::to_time_t(time);
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[8] = {};
    std::strftime(text, sizeof text, "%H:%M", &local);
    return text;
}

std::string FailingBadgeText(int failingCount) {
    return failingCount > 99 ? "99+" : std::to_string(failingCount);
}

}  // namespace zarvo
