// Which failing tasks are brought to the user's attention at a refresh, and the text of the
// desktop notification that does it. Plain C++, no widgets.
#pragma once

#include "monitor/task_list.h"
#include "text/tr_text.h"

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace zarvo {

// How many names a notification lists before it sums up the rest.
inline constexpr std::size_t kNotificationNames = 5;

// What one refresh alerts about.
struct RefreshAlerts {
    std::vector<std::string> failing;    // names of the tasks to alert about, in document order
    std::vector<std::string> recovered;  // names of tasks failing before and not any more
    // The keys (TaskKeyOf) of the tasks of `failing` and `recovered`, in the same order: what an
    // action on the alert acts on.
    std::vector<std::string> failingKeys;
    std::vector<std::string> recoveredKeys;
    // An unmuted task still listed passes that was failing at the previous good refresh, with
    // OnlyOnChange or not: what the recovery sound tells.
    bool anyRecovered = false;

    bool empty() const { return failing.empty() && recovered.empty(); }
};

// Whether a failing task is muted: no alert names it. Empty: no task is muted.
using MutedTask = std::function<bool(const task&)>;

// How many of the failing tasks are muted.
int CountMuted(const std::vector<task>& failing, const MutedTask& muted);

// Remembers which tasks were failing at the previous good refresh of an account. A task is
// known by its id, or by its name where it has no id.
class AlertHistory {
public:
    explicit AlertHistory(bool onlyOnChange = false) : m_onlyOnChange(onlyOnChange) {}

    void setOnlyOnChange(bool onlyOnChange) { m_onlyOnChange = onlyOnChange; }
    bool onlyOnChange() const { return m_onlyOnChange; }

    // Whether the failing `record` of `account` is to be alerted about at this refresh: always,
    // or with OnlyOnChange when it was not failing at the previous good refresh (or is new).
    bool shouldAlert(const std::string& account, const task& record) const;

    // Ends a good refresh of `account` whose task list held `tasks`, `failing` of them failing.
    // Returns what to alert about and remembers this refresh for the next one. Recovered tasks
    // are only reported with OnlyOnChange. Muted tasks are remembered as failing, but not
    // alerted about.
    RefreshAlerts completeRefresh(const std::string& account, const std::vector<task>& tasks,
                                  const std::vector<task>& failing, const MutedTask& muted = {});

private:
    static std::string KeyOf(const task& record);
    bool knownFailing(const std::string& account, const task& record) const;

    bool m_onlyOnChange;
    std::string m_account;
    std::set<std::string> m_failing;  // keys of the tasks failing at the previous good refresh
};

// "A、B、C" for up to kNotificationNames names, then " 等 N 个" with N the total.
std::string NameSummary(const std::vector<std::string>& names);
TrText DescribeNames(const std::vector<std::string>& names);

// The notification body: the failing tasks' names, then a line "已恢复：<names>" when some
// recovered. Empty when there is nothing to say.
std::string NotificationBody(const RefreshAlerts& alerts);
TrText DescribeNotification(const RefreshAlerts& alerts);

}  // namespace zarvo
