// What a task's item shows of its account beyond its name and image: the data gone old while
// the account's service is lost (the palette's disabled text and the time of the last good
// data), and since when a failing task fails, from the event history.
#pragma once

#include <QPalette>
#include <QString>
#include <QVariant>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace zarvo {

class HistoryFeed;
class MonitoringSession;

struct AccountLook {
    using Clock = std::chrono::system_clock;
    // The time of the last good task list, while the account's last refresh failed.
    std::optional<Clock::time_point> staleSince;
    // Since when the task of a key fails, where the history knows it; asked only when a
    // tooltip is shown.
    std::function<std::optional<Clock::time_point>(const std::string& taskKey)> failingSince;

    bool operator==(const AccountLook& other) const { return staleSince == other.staleSince; }
};

// The look of `session`'s tasks now; the failure times come from `history` (none when null),
// which outlives the look.
AccountLook LookOf(const MonitoringSession& session, HistoryFeed* history);

// The brush of a task's text: the palette's disabled text while the data are old.
QVariant TaskForeground(const AccountLook& look, const QPalette& palette);

// The lines a task's tooltip adds: "异常自 10:35" for a failing task, and the time of the last
// good data while it is old.
QString TaskLookToolTip(const AccountLook& look, const std::string& taskKey, bool failing);

}  // namespace zarvo
