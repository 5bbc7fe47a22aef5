// Several accounts in one window, on real widgets against the demo service holding two
// accounts: a root each, the filter across them, a mute per account, the alert captions, the
// state line, the tray; and one account's failing service leaving the other's alone.
#include "demo/demo_documents.h"
#include "history/history_store.h"
#include "monitor/monitoring_state.h"
#include "settings/account_password_file.h"
#include "settings/mute_list.h"
#include "tests/support/app_fixture.h"
#include "tests/support/window_parts.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTreeWidget>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <utility>
#include <vector>

namespace zarvo::test {
namespace {

namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// The second account: three tasks, one failing, one of them with an id the first account has.
demo::DemoAccount ShopAccount() {
    return {.user = "shop",
            .password = "shop123",
            .tasks = {{.id = "10002", .name = "商店首页", .failing = true},
                      {.id = "20001", .name = "商店支付"},
                      {.id = "20002", .name = "商店库存"}}};
}

demo::DemoConfig TwoAccounts() {
    demo::DemoConfig config = demo::DefaultDemoConfig();
    config.accounts.push_back(ShopAccount());
    return config;
}

// Settings with the further account `user`, at `apiBase` (empty: the main account's).
AppSettings WithFurther(const std::string& user, const std::string& apiBase = {}) {
    AppSettings settings;
    settings.accounts.push_back({.userName = user, .apiBase = apiBase, .enabled = true});
    return settings;
}

std::vector<std::string> RootTexts(const QTreeWidget& tree) {
    std::vector<std::string> texts;
    for (int top = 0; top < tree.topLevelItemCount(); ++top) {
        texts.push_back(tree.topLevelItem(top)->text(0).toStdString());
    }
    return texts;
}

TaskItem* TaskOf(const QTreeWidget& tree, int root, const std::string& id) {
    QTreeWidgetItem* top = tree.topLevelItem(root);
    for (int row = 0; row < top->childCount(); ++row) {
        auto* item = static_cast<TaskItem*>(top->child(row));
        if (item->id() == id) {
            return item;
        }
    }
    return nullptr;
}

std::string StateLine(const CZarvoDlg& dialog) {
    return dialog.findChild<QGroupBox*>(QStringLiteral("grpStatus"))->title().toStdString();
}

std::string StateToolTip(const CZarvoDlg& dialog) {
    return dialog.findChild<QGroupBox*>(QStringLiteral("grpStatus"))->toolTip().toStdString();
}

std::vector<std::string> TrayAccountLines(const CZarvoDlg& dialog) {
    std::vector<std::string> lines;
    for (const QAction* action : TrayMenu(dialog)->actions()) {
        if (action->objectName() == QStringLiteral("actionTrayAccount")) {
            lines.push_back(action->text().toStdString());
        }
    }
    return lines;
}

class AccountsWindowTest : public ::testing::Test {
protected:
    // The further account's password kept in accounts.ini, as the settings dialog keeps it.
    void keepPassword(const std::string& user, const std::string& apiBase,
                      const std::string& password) {
        ASSERT_TRUE(SaveAccountPassword(kAccountPasswordFile, user, apiBase, password));
    }

    std::unique_ptr<AppFixture> h;
};

TEST_F(AccountsWindowTest, TwoAccountsShowTwoRootsAndShareFilterStateAndTray) {
    h = std::make_unique<AppFixture>(TwoAccounts(), WithFurther("shop"));
    keepPassword("shop", h->service.baseUrl(), "shop123");
    h->initDialog();
    h->startMonitoring();
    const QTreeWidget& tree = *TaskTree(*h->dialog);

    EXPECT_THAT(RootTexts(tree), ElementsAre("demo", "shop"));
    EXPECT_EQ(tree.topLevelItem(1)->childCount(), 3);
    EXPECT_TRUE(fs::exists(h->dialog->furtherAccount("shop")->session().folder() / "list.zv"));
    EXPECT_TRUE(fs::exists(h->dialog->furtherAccount("shop")->session().folder() / "20001.zv"));
    EXPECT_FALSE(fs::exists("20001.zv")) << "a further account's reports stay in its folder";

    // Each account's failing tasks alert under its own caption.
    std::vector<std::string> captions;
    for (const ShownBox& box : h->boxes.boxes()) {
        captions.push_back(box.caption);
    }
    EXPECT_EQ(std::ranges::count(captions, "Zarvo 提示！"), 2);
    EXPECT_EQ(std::ranges::count(captions, "Zarvo 提示！（shop）"), 1);

    EXPECT_THAT(StateLine(*h->dialog), HasSubstr("3 个监控项目异常（共 2 个账号）"));
    EXPECT_THAT(StateToolTip(*h->dialog), HasSubstr("shop：1 个监控项目异常"));
    EXPECT_THAT(TrayAccountLines(*h->dialog),
                ElementsAre("demo：2 个监控项目异常", "shop：1 个监控项目异常"));
    EXPECT_EQ(TrayIcon(*h->dialog)->property("trayLook").toInt(),
              static_cast<int>(TrayLook::Failing));

    // The filter covers both accounts.
    h->dialog->findChild<QCheckBox*>(QStringLiteral("chkFailingOnly"))->setChecked(true);
    AppFixture::processEvents();
    int shown = 0;
    for (int root = 0; root < 2; ++root) {
        for (int row = 0; row < tree.topLevelItem(root)->childCount(); ++row) {
            shown += tree.topLevelItem(root)->child(row)->isHidden() ? 0 : 1;
        }
    }
    EXPECT_EQ(shown, 3);

    // A mute is one account's: the same id of the other account stays loud.
    h->dialog->muteTask("shop", "10002", MuteAction::OneHour);
    EXPECT_TRUE(TaskOf(tree, 1, "10002")->isMuted());
    EXPECT_FALSE(TaskOf(tree, 0, "10002")->isMuted());
    EXPECT_THAT(StateLine(*h->dialog), HasSubstr("3 个监控项目异常（1 个已静音，共 2 个账号）"));

    // Stop ends both; the roots go.
    h->dialog->OnBnClickedStop();
    EXPECT_EQ(tree.topLevelItemCount(), 0);
    EXPECT_FALSE(h->dialog->anyMonitoring());
}

// A further account whose service refuses it, or never answers: the main account's tasks,
// alerts and state are all there, the further account's item and the state line say what is
// wrong, and no box comes up for it.
TEST_F(AccountsWindowTest, AFailingFurtherAccountLeavesTheMainAccountAlone) {
    demo::DemoConfig silentConfig = TwoAccounts();
    silentConfig.fault = demo::Fault::Silent;
    demo::DemoService silent(silentConfig);
    ASSERT_TRUE(silent.start());
    AppSettings settings = WithFurther("shop");
    // The same user name as the main account, at another service: the roots name their hosts.
    settings.accounts.push_back({.userName = "demo", .apiBase = silent.baseUrl()});
    h = std::make_unique<AppFixture>(TwoAccounts(), settings);
    keepPassword("shop", h->service.baseUrl(), "wrong");
    keepPassword("demo", silent.baseUrl(), "demo123");
    h->dialog->OnInitDialog();  // the further accounts start at once, the silent one never ends
    h->typeAccount("demo", "demo123");
    h->dialog->OnBnClickedStart();
    Settle(h->dialog->session());
    Settle(h->dialog->furtherAccount("shop")->session());
    const QTreeWidget& tree = *TaskTree(*h->dialog);

    // The main account is read completely while the silent service still holds its start.
    EXPECT_EQ(tree.topLevelItem(0)->childCount(), 12);
    const AccountMonitor& hung = *h->dialog->furtherAccounts().back();
    EXPECT_EQ(hung.session().phase(), SessionPhase::Starting);
    const std::string host = "127.0.0.1:";
    EXPECT_THAT(RootTexts(tree),
                ElementsAre(HasSubstr("demo（" + host), "shop", HasSubstr("demo（" + host)));
    EXPECT_NE(RootTexts(tree)[0], RootTexts(tree)[2]);

    std::vector<std::string> captions;
    for (const ShownBox& box : h->boxes.boxes()) {
        captions.push_back(box.caption);
    }
    EXPECT_THAT(captions, Not(Contains(HasSubstr("shop"))));
    EXPECT_EQ(captions.size(), 2u);

    QTreeWidgetItem* shop = tree.topLevelItem(1);
    EXPECT_EQ(shop->data(0, Qt::UserRole).toInt(), static_cast<int>(kImageFailed));
    EXPECT_THAT(shop->toolTip(0).toStdString(), HasSubstr("监控宝的用户名和密码不正确"));
    EXPECT_THAT(StateLine(*h->dialog),
                HasSubstr("2 个监控项目异常（共 3 个账号）；shop：账号被拒绝"));
    EXPECT_EQ(TrayIcon(*h->dialog)->property("trayLook").toInt(),
              static_cast<int>(TrayLook::Failing));

    // A refresh of the main account runs while the other still hangs.
    const std::size_t lists = h->requestsFor("/site/task/list.xml");
    h->dialog->session().fireTimer(MonitoringSession::kRefreshTaskListTimer);
    Settle(h->dialog->session());
    EXPECT_GT(h->requestsFor("/site/task/list.xml"), lists);
    EXPECT_EQ(hung.session().phase(), SessionPhase::Starting);

    h->dialog->OnBnClickedStop();
    EXPECT_FALSE(h->dialog->anyMonitoring());
    silent.stop();
}

// An account added while monitoring runs starts at once; one disabled stops at once.
TEST_F(AccountsWindowTest, AddingAndDisablingAnAccountActsAtOnce) {
    h = std::make_unique<AppFixture>(TwoAccounts());
    h->initDialog();
    h->startMonitoring();
    const QTreeWidget& tree = *TaskTree(*h->dialog);
    ASSERT_EQ(tree.topLevelItemCount(), 1);

    AppSettings added = h->dialog->settings();
    added.accounts.push_back({.userName = "shop"});
    h->dialog->applySettings(
        added, {.passwords = {{.account = added.accounts.back(), .password = "shop123"}}});
    Settle(*h->dialog);
    EXPECT_THAT(RootTexts(tree), ElementsAre("demo", "shop"));
    EXPECT_EQ(tree.topLevelItem(1)->childCount(), 3);

    AppSettings disabled = added;
    disabled.accounts.back().enabled = false;
    h->dialog->applySettings(disabled, {});
    EXPECT_THAT(RootTexts(tree), ElementsAre("demo"));
    EXPECT_TRUE(h->dialog->furtherAccounts().empty());
    EXPECT_THAT(StateLine(*h->dialog), HasSubstr("2 个监控项目异常"));
    EXPECT_THAT(StateLine(*h->dialog), Not(HasSubstr("账号")));
}

// Every account records into the window's one history, under its own key (the service and the
// user name), through the one writer: each account's rows keep the order of its refreshes even
// while the two accounts' refreshes are handed over in turn, and the same task id of the two
// accounts is two tasks.
TEST_F(AccountsWindowTest, EveryAccountRecordsIntoTheOneHistoryUnderItsOwnKey) {
    h = std::make_unique<AppFixture>(TwoAccounts(), WithFurther("shop"));
    keepPassword("shop", h->service.baseUrl(), "shop123");
    HistoryFeed& feed = h->recordHistory();
    h->initDialog();
    h->startMonitoring();
    MonitoringSession& main = h->dialog->session();
    MonitoringSession& shop = h->dialog->furtherAccount("shop")->session();
    constexpr int kRefreshes = 6;
    for (int refresh = 0; refresh < kRefreshes; ++refresh) {
        h->service.setCannedAnswer(demo::CannedAnswer{
            .status = 200,
            .body = demo::TaskListDocument(
                {{.id = "30001", .name = "共用", .failing = refresh % 2 == 0}}, "UTF-8"),
            .contentType = "text/xml; charset=UTF-8",
            .taskListOnly = true,
        });
        main.fireTimer(MonitoringSession::kRefreshTaskListTimer);
        shop.fireTimer(MonitoringSession::kRefreshTaskListTimer);
        Settle(*h->dialog);
    }
    h->dialog->OnBnClickedStop();
    ASSERT_TRUE(Settle(feed));

    ASSERT_NE(feed.store(), nullptr);
    std::vector<history::Event> rows;
    ASSERT_TRUE(feed.store()->page({}, std::nullopt, 1000, rows).ok());
    std::ranges::reverse(rows);
    std::map<history::AccountKey, std::vector<history::Event>> byAccount;
    for (const history::Event& row : rows) {
        byAccount[row.account].push_back(row);
    }
    EXPECT_EQ(main.historyAccount(),
              (history::AccountKey{.service = h->service.baseUrl(), .userName = "demo"}));
    EXPECT_EQ(shop.historyAccount(),
              (history::AccountKey{.service = h->service.baseUrl(), .userName = "shop"}));
    ASSERT_EQ(byAccount.size(), 2u);
    using history::EventKind;
    for (const auto& [account, accountRows] : byAccount) {
        SCOPED_TRACE(account.userName);
        ASSERT_TRUE(account == main.historyAccount() || account == shop.historyAccount());
        ASSERT_FALSE(accountRows.empty());
        EXPECT_EQ(accountRows.front().kind, EventKind::Started);
        EXPECT_EQ(accountRows.back().kind, EventKind::Stopped);
        std::vector<EventKind> shared;
        for (const history::Event& row : accountRows) {
            if (row.taskId == "30001") {
                shared.push_back(row.kind);
            }
        }
        EXPECT_THAT(shared, ElementsAre(EventKind::Added, EventKind::Failing, EventKind::Recovered,
                                        EventKind::Failing, EventKind::Recovered,
                                        EventKind::Failing, EventKind::Recovered));
    }
    // The first list's tasks: 12 of the main account, 3 of the other, each added once.
    EXPECT_EQ(std::ranges::count_if(
                  byAccount[main.historyAccount()],
                  [](const history::Event& row) { return row.kind == EventKind::Added; }),
              12 + 1);
    EXPECT_EQ(std::ranges::count_if(
                  byAccount[shop.historyAccount()],
                  [](const history::Event& row) { return row.kind == EventKind::Added; }),
              3 + 1);
    std::vector<history::TaskName> tasks;
    ASSERT_TRUE(feed.store()->tasks(tasks).ok());
    EXPECT_EQ(std::ranges::count_if(
                  tasks, [](const history::TaskName& task) { return task.taskId == "30001"; }),
              2);
}

}  // namespace
}  // namespace zarvo::test
