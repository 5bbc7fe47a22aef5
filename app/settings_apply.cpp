// The settings dialog opened from the main window, and new settings taken into use.
#include "app/settings_dlg.h"
#include "app/zarvo_dlg.h"

namespace zarvo {

void CZarvoDlg::OnSettings() {
    HandlerScope scope(m_session);
    CSettingsDlg dialog(*this, m_settingsFile.empty() ? DefaultAppSettingsFile() : m_settingsFile);
    dialog.exec();
}

void CZarvoDlg::ApplySettings(const AppSettings& settings) {
    m_session.applySettings(settings);
}

}  // namespace zarvo
