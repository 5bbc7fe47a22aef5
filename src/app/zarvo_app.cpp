#include "app/zarvo_app.h"

#include "app/termination_signals.h"
#include "desktop/single_instance.h"
#include "res/app_icon.h"
#include "res/build_info.h"
#include "session/history_feed.h"
#include "settings/mute_list.h"
#include "settings/scrambler.h"
#include "storage/staged_file.h"
#include "window/zarvo_dlg.h"

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <system_error>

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

int CZarvoApp::InitInstance(const StartOptions& options) {
    std::error_code error;
    SingleInstance guard(std::filesystem::current_path(error));
    // When another Zarvo runs on this folder's account files, it takes over and this one leaves
    // without touching anything.
    if (const std::optional<int> exitCode = guard.claimOrHandOver(arguments(), kHandOverTimeout)) {
        return *exitCode;
    }
    // Staging files of a run that was killed mid-write; another instance would be using them.
    RemoveStagingLeftovers(std::filesystem::current_path(error));
    // From here on the program is this folder's: a logout's SIGTERM ends it cleanly.
    TerminationSignals terminationSignals;
    setWindowIcon(res::AppIcon());
    const AppSettings settings = StartSettings(options);
    HistoryFeed history(HistoryFilePath(), settings.historyDays);
    CZarvoDlg dialog(settings);
    dialog.setHistory(&history);
    dialog.setMuteList(MuteList::Load(DefaultMuteFile()));
    if (options.settingsFile) {
        dialog.setSettingsFile(*options.settingsFile);
    }
    FollowLaterStarts(guard, dialog);
    QObject::connect(&terminationSignals, &TerminationSignals::received, &dialog,
                     [&dialog] { dialog.Exit(); });
    dialog.WatchNetwork();
    dialog.OnInitDialog();
    dialog.ShowAtStart(options.minimized);
    return exec();
}

AppSettings StartSettings(const StartOptions& options) {
    if (!options.settingsFile) {
        return LoadAppSettings();
    }
    AppSettings settings = LoadAppSettings(*options.settingsFile, std::getenv("ZARVO_API_BASE"));
    settings.scrambleKey = ScrambleKey();
    return settings;
}

void FollowLaterStarts(SingleInstance& guard, QWidget& window) {
    QObject::connect(&guard, &SingleInstance::activationRequested, &window,
                     [&window] { BringToFront(window); });
}

}  // namespace zarvo
