// Every account of the window is one AccountMonitor; the typed account and a further account
// differ in their start policy only. A table of the starts each policy faces, the typed account
// starting beside a further account that monitors, a further account dropped while its alert box
// is open, and a further account whose password cannot be read.
#include "settings/account_password_file.h"
#include "settings/credential_store.h"
#include "tests/support/app_fixture.h"
#include "tests/support/window_parts.h"

#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>
#include <QTreeWidget>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace zarvo::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

demo::DemoAccount ShopAccount() {
    return {.user = "shop",
            .password = "shop123",
            .tasks = {{.id = "10002", .name = "商店首页", .failing = true},
                      {.id = "20001", .name = "商店支付"},
                      {.id = "20002", .name = "商店库存"}}};
}

AppSettings WithShopAt(const std::string& apiBase, bool enabled = true) {
    AppSettings settings;
    settings.accounts.push_back({.userName = "shop", .apiBase = apiBase, .enabled = enabled});
    return settings;
}

std::string StateLine(const CZarvoDlg& dialog) {
    return dialog.findChild<QGroupBox*>(QStringLiteral("grpStatus"))->title().toStdString();
}

std::vector<std::string> RootNames(const QTreeWidget& tree) {
    std::vector<std::string> names;
    for (int top = 0; top < tree.topLevelItemCount(); ++top) {
        names.push_back(tree.topLevelItem(top)->text(0).toStdString());
    }
    return names;
}

// The boxes that are not failure alerts: what a start told the user.
std::vector<std::string> StartBoxes(const BoxRecorder& boxes) {
    std::vector<std::string> texts;
    for (const ShownBox& box : boxes.boxes()) {
        if (box.icon != MessageBox::Icon::Error) {
            texts.push_back(box.text);
        }
    }
    return texts;
}

enum class Facing { Rejected, Unreachable, ServiceError, EmptyFields, GoodStart };

std::string NameOf(Facing facing) {
    switch (facing) {
        case Facing::Rejected:
            return "Rejected";
        case Facing::Unreachable:
            return "Unreachable";
        case Facing::ServiceError:
            return "ServiceError";
        case Facing::EmptyFields:
            return "EmptyFields";
        case Facing::GoodStart:
            return "GoodStart";
    }
    return "";
}

template <typename Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
    return NameOf(info.param.facing);
}

// What the account's service does, on the service it speaks to.
void Arrange(demo::DemoService& service, Facing facing) {
    if (facing == Facing::Unreachable) {
        service.stop();  // its port refuses from now on
    } else if (facing == Facing::ServiceError) {
        service.setCannedAnswer(demo::CannedAnswer{.status = 500, .body = "busy"});
    }
}

struct TypedCase {
    Facing facing;
    std::vector<std::string> boxes;  // what the start says
    std::string userNameAfter;       // the field once the start has ended
    bool monitoring;
};

class TypedStartTest : public ::testing::TestWithParam<TypedCase> {};

// The typed account's start by the user: a box says why it did not get going, a refusal empties
// the fields, and monitoring stops.
TEST_P(TypedStartTest, TellsWhyInABox) {
    const TypedCase& c = GetParam();
    AppFixture h;
    h.initDialog();
    Arrange(h.service, c.facing);
    const std::string password = c.facing == Facing::Rejected      ? "wrong"
                                 : c.facing == Facing::EmptyFields ? ""
                                                                   : "demo123";
    h.startMonitoring({.user = "demo", .password = password});

    EXPECT_THAT(StartBoxes(h.boxes), ElementsAreArray(c.boxes));
    EXPECT_EQ(UserNameEdit(*h.dialog)->text().toStdString(), c.userNameAfter);
    EXPECT_EQ(IsMonitoring(*h.dialog), c.monitoring);
    EXPECT_EQ(IsStopped(*h.dialog), !c.monitoring);
    if (c.monitoring) {
        EXPECT_THAT(RootNames(*TaskTree(*h.dialog)), ElementsAre("demo"));
        EXPECT_EQ(h.taskItems().size(), 12u);
    } else {
        EXPECT_THAT(h.taskItems(), IsEmpty());
        EXPECT_EQ(StateLine(*h.dialog), "目前状态：未开始监控");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Starts, TypedStartTest,
    ::testing::Values(TypedCase{Facing::Rejected, {kRejected}, "", false},
                      TypedCase{Facing::Unreachable, {kNoConnection}, "demo", false},
                      TypedCase{Facing::ServiceError,
                                {"监控宝服务器返回错误（HTTP 500），请稍后再试！"},
                                "demo",
                                false},
                      TypedCase{
                          Facing::EmptyFields, {"监控宝的用户名和密码不能为空！"}, "demo", false},
                      TypedCase{Facing::GoodStart, {}, "demo", true}),
    CaseName<TypedCase>);

struct FurtherCase {
    Facing facing;
    std::string stateLine;  // what the state line says of it
    std::string itemTip;    // what its item says
};

class FurtherStartTest : public ::testing::TestWithParam<FurtherCase> {};

// A further account's start is the quiet one: no box, its item and the state line tell, and it
// goes on monitoring. It never logs in without a password.
TEST_P(FurtherStartTest, TellsOnItsItemAndInTheStateLine) {
    const FurtherCase& c = GetParam();
    demo::DemoService shopService(demo::DemoConfig{.accounts = {ShopAccount()}});
    ASSERT_TRUE(shopService.start());
    const std::string shopBase = shopService.baseUrl();
    AppFixture h(demo::DefaultDemoConfig(), WithShopAt(shopBase));
    if (c.facing != Facing::EmptyFields) {
        ASSERT_TRUE(SaveAccountPassword(kAccountPasswordFile, "shop", shopBase,
                                        c.facing == Facing::Rejected ? "wrong" : "shop123"));
    }
    Arrange(shopService, c.facing);
    std::remove(kCredentialFile);  // no remembered typed account
    h.initDialog();

    EXPECT_THAT(StartBoxes(h.boxes), IsEmpty());
    EXPECT_THAT(StateLine(*h.dialog), HasSubstr(c.stateLine));
    ASSERT_EQ(TaskTree(*h.dialog)->topLevelItemCount(), 1);
    EXPECT_THAT(TaskTree(*h.dialog)->topLevelItem(0)->toolTip(0).toStdString(),
                HasSubstr(c.itemTip));
    EXPECT_TRUE(StopButton(*h.dialog)->isEnabled());
    // The typed account's fields and 开始监控 are the user's, whatever the further account does.
    EXPECT_TRUE(StartButton(*h.dialog)->isEnabled());
    if (c.facing == Facing::EmptyFields) {
        EXPECT_EQ(shopService.requestCountFor("/site/task/list.xml"), 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Starts, FurtherStartTest,
    ::testing::Values(FurtherCase{Facing::Rejected, "shop：账号被拒绝",
                                  "监控宝的用户名和密码不正确"},
                      FurtherCase{Facing::Unreachable, "shop：无法连接", "无法连接监控宝服务器"},
                      FurtherCase{Facing::ServiceError, "shop：服务器错误 HTTP 500",
                                  "监控宝服务器返回错误 HTTP 500"},
                      FurtherCase{Facing::EmptyFields, "shop：密码不可用", "密码不可用"},
                      FurtherCase{Facing::GoodStart, "1 个监控项目异常", "1 个监控项目异常"}),
    CaseName<FurtherCase>);

// With a further account monitoring and no remembered account, the account typed into the
// window starts with Enter and with 开始监控 as it always did.
TEST(TypedBesideFurtherTest, TheTypedAccountStartsWhileAFurtherAccountMonitors) {
    for (const bool byEnter : {true, false}) {
        SCOPED_TRACE(byEnter ? "Enter" : "开始监控");
        demo::DemoService shopService(demo::DemoConfig{.accounts = {ShopAccount()}});
        ASSERT_TRUE(shopService.start());
        AppFixture h(demo::DefaultDemoConfig(), WithShopAt(shopService.baseUrl()));
        ASSERT_TRUE(
            SaveAccountPassword(kAccountPasswordFile, "shop", shopService.baseUrl(), "shop123"));
        h.initDialog();
        ASSERT_EQ(shopService.requestCountFor("/site/task/list.xml"), 1u);
        ASSERT_TRUE(StartButton(*h.dialog)->isEnabled());

        h.dialog->show();
        h.typeAccount("demo", "demo123");
        if (byEnter) {
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QApplication::sendEvent(PasswordEdit(*h.dialog), &enter);
        } else {
            StartButton(*h.dialog)->click();
        }
        Settle(*h.dialog);

        EXPECT_EQ(h.requestsFor("/site/task/list.xml"), 1u);
        EXPECT_THAT(RootNames(*TaskTree(*h.dialog)), ElementsAre("demo", "shop"));
        EXPECT_EQ(h.taskItems().size(), 12u);
        EXPECT_TRUE(IsMonitoring(*h.dialog));
        // The further account was not started a second time.
        EXPECT_EQ(shopService.requestCountFor("/site/task/list.xml"), 1u);
    }
}

// Deleting or disabling a further account from inside its own alert box (the tray menu's
// 设置… opens while the box is up) stops it at once; the monitor goes once the box has
// returned, and nothing of it is read afterwards.
TEST(DroppedInItsBoxTest, AFurtherAccountDroppedWhileItsAlertIsOpenGoesOnceTheBoxReturns) {
    for (const bool deleted : {true, false}) {
        SCOPED_TRACE(deleted ? "deleted" : "disabled");
        demo::DemoService shopService(demo::DemoConfig{.accounts = {ShopAccount()}});
        ASSERT_TRUE(shopService.start());
        AppFixture h(demo::DefaultDemoConfig(), WithShopAt(shopService.baseUrl()));
        ASSERT_TRUE(
            SaveAccountPassword(kAccountPasswordFile, "shop", shopService.baseUrl(), "shop123"));
        int dropped = 0;
        h.boxes.whileOpen([&](const ShownBox& box) {
            if (box.caption != "Zarvo 提示！（shop）" || dropped++ > 0) {
                return;
            }
            AppSettings accepted = h.dialog->settings();
            if (deleted) {
                accepted.accounts.clear();
            } else {
                accepted.accounts.front().enabled = false;
            }
            h.dialog->applySettings(accepted);
            ProcessEvents();
        });
        h.initDialog();

        EXPECT_EQ(dropped, 1);
        EXPECT_TRUE(h.dialog->furtherAccounts().empty());
        EXPECT_EQ(TaskTree(*h.dialog)->topLevelItemCount(), 0);
        EXPECT_TRUE(IsStopped(*h.dialog));
        EXPECT_EQ(StateLine(*h.dialog), "目前状态：未开始监控");
    }
}

// A further account whose password is not stored never logs in with an empty one: its item and
// the state line say "密码不可用", and each tick asks again; once the password is there it
// starts.
TEST(NoPasswordTest, AFurtherAccountWithoutAPasswordAsksAgainAtEachTick) {
    demo::DemoService shopService(demo::DemoConfig{.accounts = {ShopAccount()}});
    ASSERT_TRUE(shopService.start());
    AppFixture h(demo::DefaultDemoConfig(), WithShopAt(shopService.baseUrl()));
    h.initDialog();
    auto* retry =
        h.dialog->furtherAccount("shop")->findChild<QTimer*>(QStringLiteral("passwordRetryTimer"));
    ASSERT_NE(retry, nullptr);
    EXPECT_TRUE(retry->isActive());
    EXPECT_EQ(retry->interval(), h.dialog->settings().taskListPeriodMs());

    const auto tick = [&] {
        retry->start(0);
        ProcessEvents();
        Settle(*h.dialog);
    };
    tick();  // still nothing stored
    EXPECT_TRUE(retry->isActive());
    EXPECT_EQ(shopService.requestCountFor("/site/task/list.xml"), 0u);
    EXPECT_EQ(StateLine(*h.dialog), "目前状态：shop：密码不可用");
    EXPECT_THAT(TrayIcon(*h.dialog)->toolTip().toStdString(), HasSubstr("shop：密码不可用"));

    ASSERT_TRUE(
        SaveAccountPassword(kAccountPasswordFile, "shop", shopService.baseUrl(), "shop123"));
    tick();
    EXPECT_EQ(shopService.requestCountFor("/site/task/list.xml"), 1u);
    EXPECT_EQ(TaskTree(*h.dialog)->topLevelItem(0)->childCount(), 3);
    EXPECT_THAT(StateLine(*h.dialog), HasSubstr("1 个监控项目异常"));

    // 停止监控 ends the waiting too.
    ASSERT_TRUE(RemoveAccountPassword(kAccountPasswordFile, "shop", shopService.baseUrl()));
    StopButton(*h.dialog)->click();
    EXPECT_FALSE(retry->isActive());
    EXPECT_TRUE(IsStopped(*h.dialog));
}

}  // namespace
}  // namespace zarvo::test
