#include "app/zarvo_app.h"

#include "app/zarvo_dlg.h"
#include "res/dialog_templates.h"
#include "settings/mute_list.h"

namespace zarvo {

CZarvoApp::CZarvoApp(int& argc, char** argv) : QApplication(argc, argv) {
    // The application's name stays the program file's name, "Zarvo": it is the caption of every
    // message box shown without one.
    setApplicationVersion(QString::fromUtf8(res::kVersion));
    setOrganizationName(QStringLiteral("Quillfen"));
    // Message boxes come and go while the main window is hidden in the tray; closing the last
    // of them must not end the program.
    setQuitOnLastWindowClosed(false);
}

int CZarvoApp::InitInstance() {
    setWindowIcon(QIcon(QStringLiteral(":/icons/app-128.png")));
    CZarvoDlg dialog(LoadAppSettings());
    dialog.setMuteList(MuteList::Load(DefaultMuteFile()));
    dialog.session().WatchNetwork();
    dialog.OnInitDialog();
    dialog.show();
    return exec();
}

}  // namespace zarvo
