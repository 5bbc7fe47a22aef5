// The parts of a monitoring session a test finds by object name, as it finds a window's: its two
// refresh timers. Qt Core only.
#pragma once

#include "session/monitoring_session.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <stdexcept>
#include <string>

namespace zarvo::test {

// The child of `parent` named `name`; throws (failing the test) when there is none.
template <typename Child>
Child* NamedChild(const QObject& parent, const char* name) {
    auto* child = parent.findChild<Child*>(QString::fromUtf8(name));
    if (!child) {
        throw std::logic_error(std::string("no child named ") + name);
    }
    return child;
}

// Timer kRefreshTaskListTimer or kRefreshReportsTimer of `session`.
inline const QTimer& SessionTimer(const MonitoringSession& session, int timerId) {
    return *NamedChild<QTimer>(session, timerId == MonitoringSession::kRefreshTaskListTimer
                                            ? "taskListTimer"
                                            : "reportsTimer");
}

}  // namespace zarvo::test
