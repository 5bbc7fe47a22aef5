#include "monitor/monitoring_state.h"

#include <algorithm>
#include <ctime>
#include <string>
#include <vector>

namespace zarvo {

void MonitoringState::stopped() {
    const Clock::duration staleAfter = staleAfter_;
    *this = MonitoringState{};
    staleAfter_ = staleAfter;
}

void MonitoringState::started() {
    stopped();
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

std::string MonitoringState::text(Clock::time_point now) const {
    if (!running_) {
        return "未开始监控";
    }
    if (failure_) {
        return failureText();
    }
    if (!hasGoodList_) {
        return "未开始监控";
    }
    return goodText(now);
}

std::string MonitoringState::failureText() const {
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
        case FetchOutcome::TimedOut:
            what = "监控宝服务器响应超时";
            break;
        case FetchOutcome::LocalWriteFailed:
            what = "无法保存监控宝的数据";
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

// The last refresh was good; once its list is stale the text says when it was read.
std::string MonitoringState::goodText(Clock::time_point now) const {
    const bool stale = staleAfter_ > Clock::duration::zero() && now - goodAt_ > staleAfter_;
    const std::string age = "显示 " + LocalClockText(goodAt_) + " 的数据";
    if (failingCount_ > 0) {
        std::vector<std::string> notes;
        if (mutedCount_ > 0) {
            notes.push_back(std::to_string(mutedCount_) + " 个已静音");
        }
        if (stale) {
            notes.push_back(age);
        }
        std::string text = std::to_string(failingCount_) + " 个监控项目异常";
        for (std::size_t i = 0; i < notes.size(); ++i) {
            text += (i == 0 ? "（" : "，") + notes[i];
        }
        return notes.empty() ? text : text + "）";
    }
    return "全部正常（" + std::to_string(taskCount_) + " 个监控项目" + (stale ? "，" + age : "") +
           "）";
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

std::string StartFailureMessage(const FetchResult& answer) {
    switch (answer.outcome) {
        case FetchOutcome::Ok:
        case FetchOutcome::Rejected:
            return "监控宝的用户名和密码不正确，请重新输入！";
        case FetchOutcome::ServiceError:
            if (answer.oversized) {
                return "监控宝服务器返回的文档过大，请稍后再试！";
            }
            return "监控宝服务器返回错误（HTTP " + std::to_string(answer.httpStatus) +
                   "），请稍后再试！";
        case FetchOutcome::TimedOut:
            return "监控宝服务器响应超时，请稍后再试！";
        case FetchOutcome::LocalWriteFailed:
            return "无法在工作目录中保存数据" +
                   (answer.localError.empty() ? std::string() : "（" + answer.localError + "）") +
                   "，请检查磁盘空间和权限！";
        case FetchOutcome::Unreachable:
            break;
    }
    return "无法连接监控宝服务器，请检查网络连接！";
}

std::string FailingBadgeText(int failingCount) {
    return failingCount > 99 ? "99+" : std::to_string(failingCount);
}

}  // namespace zarvo
