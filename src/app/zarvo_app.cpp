#include "app/zarvo_app.h"

#include "app/termination_signals.h"
#include "desktop/single_instance.h"
#include "res/app_icon.h"
#include "res/build_info.h"
#include "session/history_feed.h"
#include "settings/app_settings.h"
#include "settings/autostart.h"
#include "settings/config_home.h"
#include "settings/data_folder.h"
#include "settings/mute_list.h"
#include "settings/scrambler.h"
#include "settings/window_place.h"
#include "storage/staged_file.h"
#include "window/zarvo_dlg.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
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
    // A start from the menu works in the data folder, not in the home folder it is started in.
    const std::filesystem::path dataFolder = DefaultDataFolder();
    if (options.dataFolder) {
        std::string problem = PrepareDataFolder(dataFolder);
        if (problem.empty() && ::chdir(dataFolder.c_str()) != 0) {
            problem = std::strerror(errno);
        }
        if (!problem.empty()) {
            std::fprintf(stderr, "Zarvo: cannot work in the data folder %s: %s\n",
                         dataFolder.c_str(), problem.c_str());
            return 1;
        }
    }
    SingleInstance guard(std::filesystem::current_path(error));
    // When another Zarvo runs on this folder's account files, it takes over and this one leaves
    // without touching anything.
    if (const std::optional<int> exitCode = guard.claimOrHandOver(arguments(), kHandOverTimeout)) {
        return *exitCode;
    }
    if (options.dataFolder) {
        // The account that an earlier start from the menu remembered in the home folder.
        for (const std::string& file : CarryOverAccount(UserHomeFolder(), dataFolder)) {
            std::fprintf(stderr, "Zarvo: %s carried over from the home folder into %s\n",
                         file.c_str(), dataFolder.c_str());
        }
    }
    // Staging files of a run that was killed mid-write: in the working folder, which another
    // instance would be using, and in the folders of the settings, the state (mutes, pause,
    // window place) and the logon entry, which every Zarvo shares (a save another one has in
    // hand is locked and stays).
    for (const std::filesystem::path& folder :
         {std::filesystem::current_path(error),
          options.settingsFile.value_or(DefaultAppSettingsFile()).parent_path(),
          DefaultMuteFile().parent_path(), UserAutostartDirectory()}) {
        RemoveStagingLeftovers(folder);
    }
    // From here on the program is this folder's: a logout's SIGTERM ends it cleanly.
    TerminationSignals terminationSignals;
    setWindowIcon(res::AppIcon());
    const AppSettings settings = StartSettings(options);
    HistoryFeed history(HistoryFilePath(), settings.historyDays);
    CZarvoDlg dialog(settings);
    dialog.setHistory(&history);
    dialog.setMuteList(MuteList::Load(DefaultMuteFile()));
    dialog.setAlertPause(AlertPause::Load(DefaultAlertPauseFile()));
    if (options.settingsFile) {
        dialog.setSettingsFile(*options.settingsFile);
    }
    dialog.rememberPlace(DefaultWindowPlaceFile());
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
