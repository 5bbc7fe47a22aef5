// The settings dialog opened from the main window.
#include "app/modal_guard.h"
#include "app/settings_dlg.h"
#include "app/zarvo_dlg.h"

namespace zarvo {

void CZarvoDlg::OnSettings() {
    CSettingsDlg dialog(*this, m_settingsFile.empty() ? DefaultAppSettingsFile() : m_settingsFile);
    RunModal([&dialog] { return dialog.exec(); });
}

}  // namespace zarvo
