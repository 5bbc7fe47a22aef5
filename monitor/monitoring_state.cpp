/*
 * Remembers how the latest refresh ended and derives the status sentence and the tray look from it
 * on demand. A failure is stored beside the counts and time of the last good list, not over them,
 * so the sentence can still say which data is on show; the next success clears it. The muted count
 * is kept within the failing count, which the badge number relies on.
 */
#include "monitor/monitoring_state.h"

#include "monitor/fetch_failure.h"
#include "text/time_text.h"

#include <algorithm>
#include <string>

namespace zarvo {

void MonitoringState::stopped() {
    // The age limit is a setting, not something learned from a refresh, so it is carried across
    // the assignment that resets every other field.
    const Clock::duration staleAfter = staleAfter_;
    *this = MonitoringState{};
    staleAfter_ = staleAfter;
}

void MonitoringState::started() {
    // Clearing first keeps a restart from showing the counts or failure of an earlier run. Until a
    // refresh ends, describe() still gives the "not started" text, as there is neither a list nor
    // a failure.
    stopped();
    running_ = true;
}

void MonitoringState::refreshSucceeded(int taskCount, int failingCount, Clock::time_point now,
                                       int mutedCount) {
    running_ = true;
    hasGoodList_ = true;
    taskCount_ = taskCount;
    failingCount_ = failingCount;
    // Must follow the assignment of failingCount_, which is the upper limit of the clamp. With an
    // old count of 2, a new list with 5 failing and 4 muted would otherwise keep only 2 muted.
    setMutedCount(mutedCount);
    goodAt_ = now;
    failure_.reset();
}

void MonitoringState::setMutedCount(int mutedCount) {
    // Keeps badgeCount() from going negative: 3 muted of 2 failing is stored as 2, giving a badge
    // of 0. std::clamp needs its limits in order, so failingCount_ must not be below zero.
    mutedCount_ = std::clamp(mutedCount, 0, failingCount_);
}

void MonitoringState::refreshFailed(FetchOutcome outcome, long status, bool showingData,
                                    Clock::time_point now, bool oversized) {
    running_ = true;
    // Read before failure_ is replaced, so a row of failures keeps its first time: failing at
    // 10:35 and again at 10:40 still says 10:35.
    const Clock::time_point since = failure_ ? failure_->since : now;
    failure_ = Failure{.answer = {.httpStatus = status, .outcome = outcome, .oversized = oversized},
                       .since = since,
                       .showingData = showingData && hasGoodList_};
}

std::string MonitoringState::text(Clock::time_point now) const {
    return describe(now).str();
}

TrText MonitoringState::describe(Clock::time_point now) const {
    if (!running_ || (!failure_ && !hasGoodList_)) {
        return ZARVO_TR("MonitoringState", "未开始监控");
    }
    if (failure_) {
        return failureText();
    }
    return goodText(now);
}

TrText MonitoringState::failureText() const {
    TrText what = DescribeFetchFailure(failure_->answer, FailureWording::Line);
    if (failure_->showingData) {
        return ZARVO_TR("MonitoringState", "%1（自 %2 起，显示 %3 的数据）")
            .arg(std::move(what))
            .arg(LocalClockText(failure_->since))
            .arg(LocalClockText(goodAt_));
    }
    return ZARVO_TR("MonitoringState", "%1（自 %2 起）")
        .arg(std::move(what))
        .arg(LocalClockText(failure_->since));
}

// The last refresh was good; once its list is stale the text says when it was read.
TrText MonitoringState::goodText(Clock::time_point now) const {
    // A list exactly as old as the limit still counts as fresh. With a limit of 10 minutes, one
    // read at 10:30:00 turns stale just after 10:40:00.
    const bool stale = staleAfter_ > Clock::duration::zero() && now - goodAt_ > staleAfter_;
    const std::string readAt = LocalClockText(goodAt_);
    if (failingCount_ == 0) {
        return stale ? ZARVO_TR_N("MonitoringState", "全部正常（%n 个监控项目，显示 %1 的数据）")
                           .counting(taskCount_)
                           .arg(readAt)
                     : ZARVO_TR_N("MonitoringState", "全部正常（%n 个监控项目）")
                           .counting(taskCount_);
    }
    if (mutedCount_ > 0 && stale) {
        return ZARVO_TR_N("MonitoringState", "%n 个监控项目异常（%1 个已静音，显示 %2 的数据）")
            .counting(failingCount_)
            .arg(mutedCount_)
            .arg(readAt);
    }
    if (mutedCount_ > 0) {
        return ZARVO_TR_N("MonitoringState", "%n 个监控项目异常（%1 个已静音）")
            .counting(failingCount_)
            .arg(mutedCount_);
    }
    if (stale) {
        return ZARVO_TR_N("MonitoringState", "%n 个监控项目异常（显示 %1 的数据）")
            .counting(failingCount_)
            .arg(readAt);
    }
    return ZARVO_TR_N("MonitoringState", "%n 个监控项目异常").counting(failingCount_);
}

TrayLook MonitoringState::trayLook() const {
    // A failed refresh gives grey even while older data with failing tasks is on show. Below,
    // muted tasks don't count: 2 failing and 2 muted look normal, though the text still reports 2
    // failing.
    if (!running_ || !lastRefreshGood()) {
        return TrayLook::Grey;
    }
    return badgeCount() > 0 ? TrayLook::Failing : TrayLook::Normal;
}

std::string LocalClockText(MonitoringState::Clock::time_point time) {
    return FormatTime(time, "%H:%M", TimeZone::Local);
}

TrText StartFailure(const FetchResult& answer) {
    return DescribeFetchFailure(answer, FailureWording::StartBox);
}

std::string FailingBadgeText(int failingCount) {
    return failingCount > 99 ? "99+" : std::to_string(failingCount);
}

}  // namespace zarvo
