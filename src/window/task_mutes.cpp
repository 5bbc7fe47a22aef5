// Muted tasks in the window: the context menu's actions, the marks in the tree, and the end
// of the first timed mute.
#include "window/account_monitor.h"
#include "window/zarvo_dlg.h"

#include <QTreeWidget>

#include <algorithm>
#include <chrono>

namespace zarvo {

void CZarvoDlg::setMuteList(MuteList mutes) {
    m_muteList = std::move(mutes);
    mutesChanged();
}

void CZarvoDlg::muteTask(const std::string& account, const std::string& id, MuteAction action) {
    using namespace std::chrono_literals;
    bool changed = false;
    switch (action) {
        case MuteAction::OneHour:
            changed = m_muteList.muteFor(account, id, 1h);
            break;
        case MuteAction::UntilRecovery:
            changed = m_muteList.muteUntilRecovery(account, id);
            break;
        case MuteAction::Cancel:
            changed = m_muteList.unmute(account, id);
            break;
    }
    if (changed) {
        m_muteList.save();
        mutesChanged();
    }
}

void CZarvoDlg::mutesChanged() {
    // The items draw their marks and tooltips from the list when asked.
    m_treeTasks->viewport()->update();
    for (const auto& monitor : accounts()) {
        monitor->session().mutesChanged();
    }
    m_muteEndTimer.stop();
    if (const auto end = m_muteList.nextEnd()) {
        using std::chrono::milliseconds;
        const auto wait = std::chrono::ceil<milliseconds>(*end - m_muteList.now());
        m_muteEndTimer.start(static_cast<int>(std::clamp<milliseconds::rep>(
            wait.count(), 0,
            std::chrono::duration_cast<milliseconds>(std::chrono::hours(24)).count())));
    }
}

}  // namespace zarvo
