// The application object: runs the main window until the user confirms the exit.
#pragma once

#include "app/command_line.h"
#include "app/translation.h"
#include "settings/app_settings.h"

#include <QApplication>

#include <chrono>

namespace zarvo {

class CZarvoDlg;
class SingleInstance;

// How long a second start in the same working directory waits for the running instance.
inline constexpr std::chrono::milliseconds kHandOverTimeout{800};

class CZarvoApp : public QApplication {
    Q_OBJECT
public:
    CZarvoApp(int& argc, char** argv);
    // Runs the main window until the exit is confirmed, or, when Zarvo already runs in this
    // working directory, hands the command line to it; returns the exit code.
    int InitInstance(const StartOptions& options);

private:
    // The locale's language, from the start on.
    Translations translations_{*this, EnvironmentWantsEnglish()};
};

// The settings a start reads: `options`' settings file or the default one, then the
// environment's overrides.
AppSettings StartSettings(const StartOptions& options);

// Shows the main window as a start asks: in front, or as the 隐藏 button leaves it.
void ShowMainWindow(CZarvoDlg& dialog, const StartOptions& options);

// Brings `dialog` to the front whenever a later start in the same working directory hands its
// arguments to `guard`.
void FollowLaterStarts(SingleInstance& guard, CZarvoDlg& dialog);

}  // namespace zarvo
