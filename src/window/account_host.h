// What the window offers each account's monitor: the parts of the window every account shares,
// and the few things an account tells the window. Nothing else of the window is reachable.
#pragma once

#include "monitor/alert_policy.h"
#include "monitor/fetch.h"
#include "session/monitoring_session.h"

#include <QString>

#include <memory>

class QThreadPool;
class QTreeWidget;
class QWidget;

namespace zarvo {

class AccountMonitor;
class ConnectionLimit;
class HistoryFeed;
class MuteList;
class ReportListView;
class TaskFilter;
class UiTurns;

// The parts of the window that every account's monitor uses.
struct AccountParts {
    QTreeWidget& tree;
    TaskFilter& filter;
    ReportListView& reports;
    MuteList& mutes;
    std::shared_ptr<ConnectionLimit> connections;
    std::shared_ptr<UiTurns> turns;
    std::shared_ptr<QThreadPool> transferPool;
    HistoryFeed* history = nullptr;
    QWidget& boxOwner;  // owns the alert boxes
};

class AccountHost {
public:
    virtual ~AccountHost() = default;

    virtual AccountParts accountParts() = 0;
    // Where the item of `monitor` belongs now among the tree's top items.
    virtual int rootPositionOf(const AccountMonitor& monitor) const = 0;
    // An account's item came into the tree: the items' labels are made anew.
    virtual void accountRootsChanged() = 0;
    // An account's state changed, or whether it monitors.
    virtual void accountStateChanged() = 0;
    virtual void accountMonitoringChanged() = 0;
    // The alerts of an account's `session`: a task list is about to be read; an alert box is to
    // come up (false: it stays away) and was answered; one desktop notification of a refresh,
    // under `summary`; a refresh's alerts were all told.
    virtual void accountListBegins(MonitoringSession& session) = 0;
    virtual bool accountBoxOpens(MonitoringSession& session) = 0;
    virtual void accountBoxAnswered() = 0;
    virtual bool notifyAccountAlerts(MonitoringSession& session, const QString& summary,
                                     const RefreshAlerts& alerts) = 0;
    virtual void accountRefreshAlerted(MonitoringSession& session, const RefreshAlerts& alerts) = 0;
    // The mutes changed while an account read its task list.
    virtual void accountMutesChanged() = 0;
    // An alert box of `monitor` was closed and none of its is open any more.
    virtual void accountBoxesClosed(AccountMonitor& monitor) = 0;

    // The typed account's start did not get going: the window tells the user why.
    virtual void typedStartFailed(StartOutcome outcome, const FetchResult& answer) = 0;
    // The typed account's user name or password changed in the session (a refusal forgot them).
    virtual void typedAccountChanged() = 0;
};

}  // namespace zarvo
