// The application object: runs the main window until the user confirms the exit.
#pragma once

#include "desktop/command_line.h"
#include "settings/app_settings.h"
#include "ui/translation.h"

#include <QApplication>

#include <chrono>

namespace zarvo {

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
    Translations m_translations{*this, EnvironmentWantsEnglish()};
};

// The settings a start reads: `options`' settings file or the default one, then the
// environment's overrides.
AppSettings StartSettings(const StartOptions& options);

// Brings `window` to the front whenever a later start in the same working directory hands its
// arguments to `guard`.
void FollowLaterStarts(SingleInstance& guard, QWidget& window);

}  // namespace zarvo
