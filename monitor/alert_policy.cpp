/*
 * Decides which failing and recovered tasks a refresh announces, and words the notification. The
 * memory is the set of tasks failing at the last completed refresh, for one account at a time. The
 * queries compare against that set without changing it, and completeRefresh replaces it once its
 * own comparisons are done.
 */
#include "monitor/alert_policy.h"

#include <algorithm>

namespace zarvo {

std::string AlertHistory::KeyOf(const task& record) {
    // The prefixes keep a task without an id but named "5" apart from one whose id is "5".
    return record.id.empty() ? "name:" + record.name : "id:" + record.id;
}

bool AlertHistory::knownFailing(const std::string& account, const task& record) const {
    // For another account than the remembered one nothing counts as known.
    return account == account_ && failing_.contains(KeyOf(record));
}

bool AlertHistory::shouldAlert(const std::string& account, const task& record) const {
    return !onlyOnChange_ || !knownFailing(account, record);
}

int CountMuted(const std::vector<task>& failing, const MutedTask& muted) {
    return muted ? static_cast<int>(std::count_if(failing.begin(), failing.end(), muted)) : 0;
}

RefreshAlerts AlertHistory::completeRefresh(const std::string& account,
                                            const std::vector<task>& tasks,
                                            const std::vector<task>& failing,
                                            const MutedTask& muted) {
    RefreshAlerts alerts;
    std::set<std::string> nowFailing;
    for (const task& record : failing) {
        if (shouldAlert(account, record) && !(muted && muted(record))) {
            alerts.failing.push_back(record.name);
        }
        // Muted tasks are remembered too, so with onlyOnChange_ one that is unmuted while still
        // failing raises no alert.
        nowFailing.insert(KeyOf(record));
    }
    if (onlyOnChange_ && account == account_) {
        // Only a task still listed has recovered; one that is gone from the list has not.
        for (const task& record : tasks) {
            const std::string key = KeyOf(record);
            if (failing_.contains(key) && !nowFailing.contains(key)) {
                alerts.recovered.push_back(record.name);
            }
        }
    }
    // Must come last, since shouldAlert and the recovery check above still need the previous
    // refresh.
    account_ = account;
    failing_ = std::move(nowFailing);
    return alerts;
}

std::string NameSummary(const std::vector<std::string>& names) {
    std::string text;
    for (std::size_t k = 0; k < names.size() && k < kNotificationNames; ++k) {
        if (k > 0) {
            text += "、";
        }
        text += names[k];
    }
    // The number is the total, not the remainder: with a limit of 3, five names A to E give "A、B、C
    // 等 5 个".
    if (names.size() > kNotificationNames) {
        text += " 等 " + std::to_string(names.size()) + " 个";
    }
    return text;
}

// Failing names come first, and the line break appears only when both parts exist. With neither
// the body is empty.
std::string NotificationBody(const RefreshAlerts& alerts) {
    std::string body = NameSummary(alerts.failing);
    if (!alerts.recovered.empty()) {
        if (!body.empty()) {
            body += '\n';
        }
        body += "已恢复：" + NameSummary(alerts.recovered);
    }
    return body;
}

}  // namespace zarvo
