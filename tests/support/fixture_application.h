// The QApplication of a test, benchmark or soak program that shows widgets. Nothing here depends
// on a test framework.
#pragma once

#include <QApplication>

namespace zarvo::test {

// Where the program's windows go.
enum class Platform {
    OffscreenUnlessSet,  // offscreen, unless QT_QPA_PLATFORM names another platform
    Offscreen,           // always offscreen, whatever the environment says
};

// Named as the program is, and kept running when its last window closes, as the program is for
// its tray icon.
class FixtureApplication {
public:
    FixtureApplication(int& argc, char** argv, Platform platform = Platform::OffscreenUnlessSet);
    FixtureApplication(const FixtureApplication&) = delete;
    FixtureApplication& operator=(const FixtureApplication&) = delete;

private:
    QApplication m_application;
};

}  // namespace zarvo::test
