// Desktop notifications against notification services of the test's own on a private session
// bus: one that reads bodies as markup, one that reads plain text, one that never answers, and
// one that hands its name to another. Each test runs in its own process, so the first use of
// the session bus meets the test's own bus.
#include "desktop/desktop_notifier.h"
#include "tests/support/private_bus.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_workdir.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace zarvo::test {
namespace {

using ::testing::ElementsAre;

// Task names as a server may send them.
const QString kBody = QStringLiteral("A&B <首页> x>y");

DesktopNotification Notification(const QString& body = kBody) {
    return {.summary = QStringLiteral("Zarvo 提示！"), .body = body};
}

// Lets this thread's events run until `done`, for up to 30 s.
bool RunUntil(const std::function<bool()>& done) {
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < 30'000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
}

class DesktopNotifierTest : public ::testing::Test {
protected:
    std::unique_ptr<NotificationRecorder> startService(NotificationServiceKind kind,
                                                       const char* recordName = "received") {
        return std::make_unique<NotificationRecorder>(
            m_bus.address(), m_workDir.path() / (std::string(recordName) + ".jsonl"), kind);
    }

    TempWorkDir m_workDir;
    PrivateSessionBus m_bus{m_workDir.path() / "bus"};
    ScopedEnv m_busAddress{"DBUS_SESSION_BUS_ADDRESS", m_bus.address()};
};

TEST(EscapeBodyMarkupTest, EscapesOnlyTheThreeMarkupCharacters) {
    EXPECT_EQ(EscapeBodyMarkup(QStringLiteral("A&B <首页> x>y \"q\" 'a'\n已恢复：C")),
              QStringLiteral("A&amp;B &lt;首页&gt; x&gt;y \"q\" 'a'\n已恢复：C"));
    EXPECT_EQ(EscapeBodyMarkup(QStringLiteral("&amp;")), QStringLiteral("&amp;amp;"));
    EXPECT_EQ(EscapeBodyMarkup(QString()), QString());
}

// The body goes escaped to a service that reads markup and as it is to one that does not; each
// owner is asked for its capabilities once.
TEST_F(DesktopNotifierTest, BodyIsEscapedExactlyForAServiceThatReadsMarkup) {
    struct Case {
        NotificationServiceKind kind;
        std::string body;
    };
    const std::vector<Case> cases = {
        {NotificationServiceKind::Markup, "A&amp;B &lt;首页&gt; x&gt;y"},
        {NotificationServiceKind::Plain, "A&B <首页> x>y"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        const auto recorder =
            startService(c.kind, c.kind == NotificationServiceKind::Markup ? "markup" : "plain");
        DesktopNotifier notifier;
        EXPECT_EQ(notifier.show(Notification(), nullptr), NotificationRoute::Bus);
        EXPECT_EQ(notifier.show(Notification(), nullptr), NotificationRoute::Bus);
        EXPECT_THAT(recorder->waitForBodies(2), ElementsAre(c.body, c.body));
        EXPECT_EQ(notifier.bodyMarkup(), c.kind == NotificationServiceKind::Markup);
        EXPECT_EQ(recorder->capabilityRequests(), 1u);
    }
}

// A service that never answers holds up nothing: the call returns at once, the window's events
// go on, and the notification is sent as plain text once the capabilities were not told.
TEST_F(DesktopNotifierTest, HungServiceNeverBlocks) {
    const auto recorder = startService(NotificationServiceKind::Silent);
    DesktopNotifier notifier;
    bool timerFired = false;
    QTimer::singleShot(0, [&] { timerFired = true; });
    QElapsedTimer call;
    call.start();
    EXPECT_EQ(notifier.show(Notification(), nullptr), NotificationRoute::Bus);
    // A call that waited for the service would have taken D-Bus's 25 s time-out.
    EXPECT_LT(call.elapsed(), 20'000);
    EXPECT_TRUE(RunUntil([&] { return timerFired; }));
    EXPECT_THAT(recorder->waitForBodies(1), ElementsAre("A&B <首页> x>y"));
    EXPECT_EQ(notifier.bodyMarkup(), false);
    EXPECT_EQ(recorder->capabilityRequests(), 1u);
}

// A new owner of the service's name is asked again, and its answer is the one that counts.
TEST_F(DesktopNotifierTest, NewOwnerOfTheServiceIsAskedAgain) {
    auto first = startService(NotificationServiceKind::Markup, "first");
    DesktopNotifier notifier;
    notifier.show(Notification(), nullptr);
    EXPECT_THAT(first->waitForBodies(1), ElementsAre("A&amp;B &lt;首页&gt; x&gt;y"));
    first.reset();
    ASSERT_TRUE(RunUntil([&] { return !notifier.bodyMarkup().has_value(); }));

    const auto second = startService(NotificationServiceKind::Plain, "second");
    ASSERT_TRUE(RunUntil([&] { return notifier.bodyMarkup().has_value(); }));
    EXPECT_EQ(second->capabilityRequests(), 1u);
    EXPECT_EQ(notifier.show(Notification(), nullptr), NotificationRoute::Bus);
    EXPECT_THAT(second->waitForBodies(1), ElementsAre("A&B <首页> x>y"));
    EXPECT_EQ(second->capabilityRequests(), 1u);
}

TEST_F(DesktopNotifierTest, WithoutServiceOrTrayItGoesNowhere) {
    DesktopNotifier notifier;
    EXPECT_EQ(notifier.show(Notification(), nullptr), NotificationRoute::None);
}

}  // namespace
}  // namespace zarvo::test
