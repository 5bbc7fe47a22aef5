/*
 * Gathers what is known about the age and failures of an account's data and turns it into a text
 * brush and tooltip lines. LookOf takes the snapshot from the session, and the other two functions
 * only read it. A set staleSince drives both the disabled text and the last tooltip line, while
 * failure times are queried from the history on demand.
 */
#include "window/task_look.h"

#include "history/history_store.h"
#include "monitor/monitoring_state.h"
#include "session/history_feed.h"
#include "session/monitoring_session.h"
#include "text/time_text.h"

#include <QBrush>
#include <QCoreApplication>
#include <QStringList>

#include <limits>
#include <vector>

namespace zarvo {

namespace {

// The clock time, with the date before it when it is not today's.
QString WhenText(AccountLook::Clock::time_point time) {
    const auto now = AccountLook::Clock::now();
    // Compares local calendar days, not elapsed time: at 00:05, a time of 23:50 already gets its
    // date.
    const bool today = FormatTime(time, "%Y-%m-%d", TimeZone::Local) ==
                       FormatTime(now, "%Y-%m-%d", TimeZone::Local);
    return QString::fromStdString(
        FormatTime(time, today ? "%H:%M" : "%Y-%m-%d %H:%M", TimeZone::Local));
}

}  // namespace

AccountLook LookOf(const MonitoringSession& session, HistoryFeed* history) {
    AccountLook look;
    const MonitoringState& state = session.state();
    if (state.running() && state.failure()) {
        look.staleSince = state.goodListAt();
    }
    if (history) {
        // The account is copied, so the closure doesn't need the session later; the history is
        // held by bare pointer.
        look.failingSince =
            [history, account = session.historyAccount()](
                const std::string& taskKey) -> std::optional<AccountLook::Clock::time_point> {
            std::vector<history::Outage> outages;
            // The range covers the whole history. Only the last outage counts, and one with an end
            // gives no time; emptiness must be tested before back().
            if (!history->store() ||
                !history->store()
                     ->outages({.account = account, .taskKey = taskKey}, 0,
                               std::numeric_limits<history::Seconds>::max(), outages)
                     .ok() ||
                outages.empty() || outages.back().end) {
                return std::nullopt;
            }
            return AccountLook::Clock::time_point(std::chrono::seconds(outages.back().start));
        };
    }
    return look;
}

QVariant TaskForeground(const AccountLook& look, const QPalette& palette) {
    if (!look.staleSince) {
        // An invalid variant leaves the view's normal text colour.
        return {};
    }
    return QBrush(palette.color(QPalette::Disabled, QPalette::Text));
}

QString TaskLookToolTip(const AccountLook& look, const std::string& taskKey, bool failing) {
    QStringList lines;
    // failingSince is empty without a history, and calling it then would throw.
    if (failing && look.failingSince) {
        if (const auto since = look.failingSince(taskKey)) {
            lines << QCoreApplication::translate("TaskLook", "异常自 %1").arg(WhenText(*since));
        }
    }
    if (look.staleSince) {
        lines << QCoreApplication::translate("TaskLook", "无法刷新，显示 %1 的数据")
                     .arg(WhenText(*look.staleSince));
    }
    return lines.join(QLatin1Char('\n'));
}

}  // namespace zarvo
