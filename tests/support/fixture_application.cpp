#include "tests/support/fixture_application.h"

namespace zarvo::test {
namespace {

// Chooses the platform before the QApplication reads it; returns `argc` for its constructor.
int& ChoosePlatform(int& argc, Platform platform) {
    if (platform == Platform::Offscreen || qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    return argc;
}

}  // namespace

FixtureApplication::FixtureApplication(int& argc, char** argv, Platform platform)
    : m_application(ChoosePlatform(argc, platform), argv) {
    QApplication::setApplicationName(QStringLiteral("Zarvo"));
    QApplication::setQuitOnLastWindowClosed(false);
}

}  // namespace zarvo::test
