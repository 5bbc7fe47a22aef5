// Zarvo under a Wayland compositor (run_weston.sh starts weston and runs this program as its
// client, with QT_QPA_PLATFORM=wayland): the program starts and logs in against the demo
// service, its window is on the compositor's screen, and with no tray 隐藏 minimizes.
#include "demo/demo_documents.h"
#include "demo/demo_service.h"
#include "res/dialog_templates.h"
#include "settings/app_settings.h"
#include "settings/credential_store.h"
#include "tests/support/temp_workdir.h"
#include "tests/support/zarvo_process.h"
#include "ui/dialog_builder.h"
#include "window/zarvo_dlg.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QPushButton>
#include <QSet>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QWindow>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

namespace zarvo {
namespace {

using namespace std::chrono_literals;

// The compositor's whole screen, taken by weston's own screenshooter (weston runs with --debug,
// which offers it); a null image when none could be taken.
QImage CompositorScreenshot() {
    QTemporaryDir folder;
    QProcess shooter;
    shooter.setWorkingDirectory(folder.path());
    shooter.start(QStringLiteral("weston-screenshooter"), {});
    if (!shooter.waitForFinished(10'000) || shooter.exitCode() != 0) {
        return {};
    }
    const QStringList shots = QDir(folder.path()).entryList({QStringLiteral("*.png")});
    return shots.isEmpty() ? QImage() : QImage(QDir(folder.path()).filePath(shots.first()));
}

// Keeps a picture where the test runner keeps its logs, for a look after a failure.
void Keep(const QImage& image, const char* name) {
    if (const char* folder = std::getenv("ZARVO_SCREENSHOT_DIR"); folder && *folder) {
        image.save(QDir(QString::fromLocal8Bit(folder)).filePath(QString::fromLatin1(name)));
    }
}

int DistinctColours(const QImage& image) {
    QSet<QRgb> colours;
    const QImage pixels = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < pixels.height(); y += 2) {
        for (int x = 0; x < pixels.width(); x += 2) {
            colours.insert(pixels.pixel(x, y));
        }
    }
    return static_cast<int>(colours.size());
}

// The share of pixels that differ between two pictures of the same size.
double ChangedShare(const QImage& before, const QImage& after) {
    const QImage a = before.convertToFormat(QImage::Format_RGB32);
    const QImage b = after.convertToFormat(QImage::Format_RGB32);
    if (a.size() != b.size() || a.isNull()) {
        return 0;
    }
    qint64 changed = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            changed += a.pixel(x, y) != b.pixel(x, y) ? 1 : 0;
        }
    }
    return static_cast<double>(changed) / (static_cast<double>(a.width()) * a.height());
}

bool ServeUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    const QDeadlineTimer deadline(timeout);
    while (!condition()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

TEST(WaylandSessionTest, RunsOnWaylandWithoutTray) {
    EXPECT_EQ(QGuiApplication::platformName(), QStringLiteral("wayland"));
    EXPECT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());
}

// The program itself: it starts, logs in with the remembered account, and its window shows on
// the compositor's screen.
TEST(WaylandSessionTest, ProgramStartsLogsInAndShowsItsWindow) {
    test::TempWorkDir work;
    demo::DemoConfig config;
    config.accounts.push_back(
        {.user = "demo", .password = "demo123", .tasks = demo::GeneratedTasks(3, 1000)});
    demo::DemoService service(config);
    ASSERT_TRUE(service.start());
    const std::filesystem::path configHome = work.path() / "config";
    ASSERT_TRUE(SaveAppSettings(configHome / "zarvo" / "zarvo.conf",
                                AppSettings{.apiBase = service.baseUrl()}));
    ASSERT_TRUE(SaveAccount(work.path() / kCredentialFile, "demo", "demo123"));

    const QImage before = CompositorScreenshot();
    ASSERT_FALSE(before.isNull()) << "weston-screenshooter took no picture";
    Keep(before, "before.png");

    QProcessEnvironment environment = test::ZarvoEnvironment(configHome);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
    test::ZarvoProcess zarvo(work.path(), {}, environment);
    ASSERT_TRUE(test::WaitUntil(
        [&] {
            return std::filesystem::exists(work.path() / "list.zv") &&
                   std::filesystem::exists(work.path() / "3.zv");
        },
        30s))
        << zarvo.standardError();
    EXPECT_GE(service.requestCountFor("/site/task/list.xml"), 1u);
    ASSERT_TRUE(zarvo.isRunning()) << zarvo.standardError();

    // The window is a large part of the screen: wait until a screenshot shows that much change.
    QImage after;
    const bool shown = test::WaitUntil(
        [&] {
            after = CompositorScreenshot();
            return ChangedShare(before, after) > 0.15;
        },
        20s);
    Keep(after, "after.png");
    EXPECT_TRUE(shown) << "the screen hardly changed: " << ChangedShare(before, after);
    EXPECT_GT(DistinctColours(after), 16);
    EXPECT_TRUE(zarvo.isRunning()) << zarvo.standardError();
}

// The main window in this process: shown, grabbed, and 隐藏 minimizes it, as there is no tray to
// bring a hidden window back from. xdg-shell never tells a client that it was minimized, so the
// compositor's screen tells: the window leaves it, while for the program it is still shown.
TEST(WaylandSessionTest, HideMinimizesWithoutTray) {
    test::TempWorkDir work;
    const QImage before = CompositorScreenshot();
    ASSERT_FALSE(before.isNull()) << "weston-screenshooter took no picture";
    Keep(before, "before-dialog.png");
    CZarvoDlg dialog(AppSettings{.apiBase = "http://127.0.0.1:9"});
    dialog.OnInitDialog();
    dialog.show();
    ASSERT_TRUE(ServeUntil(
        [&] { return dialog.windowHandle() && dialog.windowHandle()->isExposed(); }, 20s))
        << "the compositor never showed the window";
    const QImage grabbed = dialog.grab().toImage();
    Keep(grabbed, "own-grab.png");
    EXPECT_GT(DistinctColours(grabbed), 16);
    QImage shown;
    EXPECT_TRUE(ServeUntil(
        [&] {
            shown = CompositorScreenshot();
            return ChangedShare(before, shown) > 0.15;
        },
        20s));
    Keep(shown, "dialog-shown.png");

    auto* hide = qobject_cast<QPushButton*>(ControlById(dialog, res::IDC_HIDE));
    ASSERT_NE(hide, nullptr);
    hide->click();
    QImage minimized;
    EXPECT_TRUE(ServeUntil(
        [&] {
            minimized = CompositorScreenshot();
            return ChangedShare(before, minimized) < 0.02;
        },
        20s))
        << "the window is still on the screen: " << ChangedShare(before, minimized);
    Keep(minimized, "after-hide.png");
    EXPECT_TRUE(dialog.isVisible()) << "隐藏 hid the window, which nothing could bring back";
}

}  // namespace
}  // namespace zarvo
