// The events of the history: what changed, when, for which account and task, and their texts as
// the history window shows them.
#pragma once

#include "text/tr_text.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zarvo::history {

// Seconds since 1970-01-01 00:00 UTC.
using Seconds = std::int64_t;

// Stored as these numbers: never renumber one.
enum class EventKind : int {
    Failing = 1,           // 异常: a task started failing
    Recovered = 2,         // 恢复: a task passes again (since: when its outage began)
    Added = 3,             // 新增: a task appeared
    Removed = 4,           // 移除: a task disappeared
    Unreachable = 5,       // 无法连接 (since: when the service outage began)
    Rejected = 6,          // 账号被拒绝 (since: as above)
    ServiceError = 7,      // 服务器错误 (since: as above)
    TimedOut = 8,          // 超时 (since: as above)
    ServiceRecovered = 9,  // 服务恢复 (since: when the service outage began)
    Started = 10,          // 开始监控
    Stopped = 11,          // 停止监控
};

constexpr EventKind kFirstKind = EventKind::Failing;
constexpr EventKind kLastKind = EventKind::Stopped;

// Whose monitoring a row belongs to: the service's address and the user name there. One user
// name on two services is two accounts.
struct AccountKey {
    std::string service;
    std::string userName;
    auto operator<=>(const AccountKey&) const = default;
};

// One task of one account, told apart from the account's other tasks by its task key (the
// program's rule: its id, or its name where it has none).
struct TaskRef {
    AccountKey account;
    std::string taskKey;
    auto operator<=>(const TaskRef&) const = default;
};

// One row of the history as read back.
struct Event {
    std::int64_t id = 0;  // increases with every row written: the order they were recorded in
    Seconds time = 0;
    EventKind kind = EventKind::Started;
    AccountKey account;
    std::optional<std::string> taskId;  // none for the service's and the monitoring's own events
    std::string taskKey;                // empty with taskId
    std::string taskName;
    std::optional<Seconds> since;

    // How long the outage lasted, for a recovery; never less than 0, even where the clock was
    // set back during the outage.
    std::optional<Seconds> duration() const;
    bool operator==(const Event&) const = default;
};

bool IsServiceFailure(EventKind kind);
// 异常 and 恢复, the rows the "只看异常与恢复" filter keeps.
bool IsFailureOrRecovery(EventKind kind);

// The event's name as shown: "异常", "恢复", ..., "停止监控".
std::string_view KindName(EventKind kind);

// A local date and time, "2026-12-16 09:40:05", in the process's time zone.
std::string LocalTimeText(Seconds time);
// A length of time in words: "42 秒", "5 分 30 秒", "1 小时 5 分", "3 天 4 小时".
std::string DurationText(Seconds seconds);
TrText DescribeDuration(Seconds seconds);
// What names the row's subject: the task's name, or "账号 <account>" for rows of no task.
std::string SubjectText(const Event& event);
TrText DescribeSubject(const Event& event);

// UTC time as a compact file-name stamp, "20261216T094005Z".
std::string FileTimeStamp(Seconds time);

}  // namespace zarvo::history
