/*
 * Works out which failing tasks a refresh should alert about and words the notification.
 * AlertHistory holds the keys of the tasks that failed at the last completed refresh, for one
 * account at a time. `completeRefresh` compares the new lists with that set and replaces it only
 * at the end, so `shouldAlert` has to be asked before it to judge against the previous refresh.
 */
#include "monitor/alert_policy.h"

#include "text/shown_name.h"

#include <algorithm>

namespace zarvo {

// The prefixes keep a task with id "7" apart from a task without an id that is named "7".
std::string AlertHistory::KeyOf(const task& record) {
    return record.id.empty() ? "name:" + record.name : "id:" + record.id;
}

// Another account's failures count as unknown, so with `m_onlyOnChange` set the first refresh
// after a switch alerts about failing tasks afresh.
bool AlertHistory::knownFailing(const std::string& account, const task& record) const {
    return account == m_account && m_failing.contains(KeyOf(record));
}

bool AlertHistory::shouldAlert(const std::string& account, const task& record) const {
    return !m_onlyOnChange || !knownFailing(account, record);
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
        // `muted` is tested before it is called because calling an empty std::function throws.
        if (shouldAlert(account, record) && !(muted && muted(record))) {
            alerts.failing.push_back(record.name);
            alerts.failingKeys.push_back(TaskKeyOf(record));
        }
        // Remembered even when muted or not alerted about, so a task that is unmuted while still
        // failing is not taken for a new failure.
        nowFailing.insert(KeyOf(record));
    }
    if (account == m_account) {
        // Only a task still listed has recovered; one that is gone from the list has not.
        for (const task& record : tasks) {
            const std::string key = KeyOf(record);
            // With A and B remembered and only B failing now, A goes on as recovered if it is
            // still in `tasks`.
            if (!m_failing.contains(key) || nowFailing.contains(key)) {
                continue;
            }
            if (m_onlyOnChange) {
                alerts.recovered.push_back(record.name);
                alerts.recoveredKeys.push_back(TaskKeyOf(record));
            }
            alerts.anyRecovered = alerts.anyRecovered || !(muted && muted(record));
        }
    }
    // Account and keys change together, after both loops have read the old ones.
    m_account = account;
    m_failing = std::move(nowFailing);
    return alerts;
}

std::string NameSummary(const std::vector<std::string>& names) {
    return DescribeNames(names).str();
}

TrText DescribeNames(const std::vector<std::string>& names) {
    // Names from the service, each kept from reordering the list around it.
    TrText listed = TrText::Plain(names.empty() ? std::string() : ShownName(names.front()));
    for (std::size_t k = 1; k < names.size() && k < kNotificationNames; ++k) {
        // Each pass wraps the list so far as %1, so three names nest as (A、B)、C and the separator
        // stays translatable.
        listed = TrText::Plain("%1%2%3")
                     .arg(std::move(listed))
                     .arg(ZARVO_TR("AlertPolicy", "、"))
                     .arg(ShownName(names[k]));
    }
    if (names.size() > kNotificationNames) {
        // The number is the total: seven names show five and then 7, not the 2 left out.
        return ZARVO_TR("AlertPolicy", "%1 等 %2 个")
            .arg(std::move(listed))
            .arg(static_cast<long long>(names.size()));
    }
    return listed;
}

std::string NotificationBody(const RefreshAlerts& alerts) {
    return DescribeNotification(alerts).str();
}

TrText DescribeNotification(const RefreshAlerts& alerts) {
    // With both lists empty this gives an empty text, as DescribeNames does for no names.
    if (alerts.recovered.empty()) {
        return DescribeNames(alerts.failing);
    }
    TrText recovered = ZARVO_TR("AlertPolicy", "已恢复：%1").arg(DescribeNames(alerts.recovered));
    if (alerts.failing.empty()) {
        return recovered;
    }
    return TrText::Plain("%1\n%2").arg(DescribeNames(alerts.failing)).arg(std::move(recovered));
}

}  // namespace zarvo
