// The settings dialog opened from the main window, and new settings taken into use.
#include "app/settings_dlg.h"
#include "app/zarvo_dlg.h"

#include <utility>

namespace zarvo {

namespace {

// A running timer whose period changed starts afresh with the new one; a stopped timer stays
// stopped and takes its period when monitoring starts.
void RestartWithPeriod(QTimer& timer, int periodMs) {
    if (timer.isActive() && timer.interval() != periodMs) {
        timer.start(periodMs);
    }
}

}  // namespace

void CZarvoDlg::OnSettings() {
    HandlerScope scope(*this);
    CSettingsDlg dialog(*this);
    dialog.exec();
}

// The address is used from the next transfer on, as every transfer reads it from m_settings.
void CZarvoDlg::ApplySettings(const AppSettings& settings) {
    m_settings = settings;
    RestartWithPeriod(m_taskListTimer, m_settings.taskListPeriodMs());
    RestartWithPeriod(m_reportsTimer, m_settings.reportsPeriodMs());
}

}  // namespace zarvo
