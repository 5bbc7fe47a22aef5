// Several accounts in one window, on real widgets against the demo service holding two
// accounts: a root each, the filter across them, a mute per account, the alert captions, the
// state line, the tray; and one account's failing service leaving the other's alone.
#include "demo/demo_documents.h"
#include "history/history_store.h"
#include "monitor/monitoring_state.h"
#include "session/network_watch.h"
#include "settings/account_folder.h"
#include "settings/account_password_file.h"
#include "settings/mute_list.h"
#include "tests/support/app_fixture.h"
#include "tests/support/window_parts.h"
#include "views/chart_window.h"
#include "views/history_window.h"

#include <QAreaSeries>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTableView>
#include <QTreeWidget>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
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
    h->dialog->muteTask(FurtherAccountMuteSection("shop", h->service.baseUrl()), "10002",
                        MuteAction::OneHour);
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

// A further account's folder that is a symbolic link (or lies behind one), or that another user
// owns, is refused: nothing in the folder it leads to is written or deleted, the account's
// state says why, and the main account runs. Once the folder is a real one of this user's, the
// next refresh uses it.
struct RefusedFolder {
    const char* name;
    // Puts the account folder `folder` (relative) in place, leading to `elsewhere`.
    std::function<void(const fs::path& folder, const fs::path& elsewhere)> make;
    std::string why;
    bool needsRoot = false;
};

void PrintTo(const RefusedFolder& c, std::ostream* out) {
    *out << c.name;
}

class RefusedFolderTest : public AccountsWindowTest,
                          public ::testing::WithParamInterface<RefusedFolder> {};

TEST_P(RefusedFolderTest, NothingIsWrittenThereAndTheAccountSaysWhy) {
    const RefusedFolder& c = GetParam();
    if (c.needsRoot && ::geteuid() != 0) {
        GTEST_SKIP() << "only root can give a folder to another user";
    }
    h = std::make_unique<AppFixture>(TwoAccounts(), WithFurther("shop"));
    keepPassword("shop", h->service.baseUrl(), "shop123");
    const fs::path elsewhere = h->workDir.path() / "elsewhere";
    fs::create_directories(elsewhere);
    WriteFile(elsewhere / "precious.zv", "precious");
    const fs::path folder = AccountFolder("shop", h->service.baseUrl());
    c.make(folder, elsewhere);

    testing::internal::CaptureStderr();
    h->initDialog();
    h->startMonitoring();
    AccountMonitor& shop = *h->dialog->furtherAccount("shop");
    shop.session().fireTimer(MonitoringSession::kRefreshReportsTimer);
    shop.session().fireTimer(MonitoringSession::kRefreshTaskListTimer);
    Settle(shop.session());
    const std::string errors = testing::internal::GetCapturedStderr();

    EXPECT_EQ(ReadFile(elsewhere / "precious.zv"), "precious");
    EXPECT_EQ(std::distance(fs::directory_iterator(elsewhere), fs::directory_iterator()), 1);
    EXPECT_THAT(StateLine(*h->dialog), HasSubstr("shop：" + c.why));
    EXPECT_EQ(TaskTree(*h->dialog)->topLevelItem(0)->childCount(), 12);
    EXPECT_EQ(TaskTree(*h->dialog)->topLevelItem(1)->childCount(), 0);
    // Said once, though every fetch checks the folder again.
    const std::string said = "refusing the folder of account \"shop\": accounts";
    EXPECT_EQ(errors.find(said), errors.rfind(said)) << errors;
    EXPECT_THAT(errors, HasSubstr(said));

    // A real folder of this user's in its place: the next refresh reads the account into it.
    fs::remove_all(fs::path(kAccountsFolder));
    shop.session().fireTimer(MonitoringSession::kRefreshTaskListTimer);
    Settle(shop.session());
    EXPECT_EQ(TaskTree(*h->dialog)->topLevelItem(1)->childCount(), 3);
    EXPECT_TRUE(fs::exists(folder / "list.zv"));
    EXPECT_EQ(std::distance(fs::directory_iterator(elsewhere), fs::directory_iterator()), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Folders, RefusedFolderTest,
    ::testing::Values(RefusedFolder{.name = "FolderIsALink",
                                    .make =
                                        [](const fs::path& folder, const fs::path& elsewhere) {
                                            fs::create_directories(folder.parent_path());
                                            fs::create_directory_symlink(elsewhere, folder);
                                        },
                                    .why = "账号文件夹是符号链接，未使用"},
                      RefusedFolder{.name = "AccountsFolderIsALink",
                                    .make =
                                        [](const fs::path& folder, const fs::path& elsewhere) {
                                            fs::create_directory_symlink(elsewhere,
                                                                         folder.parent_path());
                                        },
                                    .why = "账号文件夹是符号链接，未使用"},
                      RefusedFolder{.name = "FolderOfAnotherUser",
                                    .make =
                                        [](const fs::path& folder, const fs::path&) {
                                            fs::create_directories(folder);
                                            ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
                                        },
                                    .why = "账号文件夹属于其他用户，未使用",
                                    .needsRoot = true}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// The folder is held open once checked: a link put in its place later leads nowhere, and the
// refreshes, the reports and the cleaning of vanished reports stay in the folder checked.
TEST_F(AccountsWindowTest, ALinkPutInPlaceOfACheckedFolderLeadsNowhere) {
    h = std::make_unique<AppFixture>(TwoAccounts(), WithFurther("shop"));
    keepPassword("shop", h->service.baseUrl(), "shop123");
    h->initDialog();
    h->startMonitoring();
    const fs::path folder = AccountFolder("shop", h->service.baseUrl());
    ASSERT_TRUE(fs::exists(folder / "20001.zv"));
    const fs::path elsewhere = h->workDir.path() / "elsewhere";
    fs::create_directories(elsewhere);
    WriteFile(elsewhere / "precious.zv", "precious");
    const fs::path moved = h->workDir.path() / "moved";
    fs::rename(folder, moved);
    fs::create_directory_symlink(elsewhere, folder);
    fs::remove(moved / "list.zv");

    AccountMonitor& shop = *h->dialog->furtherAccount("shop");
    shop.session().fireTimer(MonitoringSession::kRefreshTaskListTimer);
    Settle(shop.session());
    shop.session().fireTimer(MonitoringSession::kRefreshReportsTimer);
    Settle(shop.session());

    EXPECT_TRUE(fs::exists(moved / "list.zv"));
    EXPECT_TRUE(fs::exists(moved / "20001.zv"));
    EXPECT_EQ(ReadFile(elsewhere / "precious.zv"), "precious");
    EXPECT_EQ(std::distance(fs::directory_iterator(elsewhere), fs::directory_iterator()), 1);
}

// A further account whose service sends its list a byte a second: the main account starts,
// refreshes and reads its reports meanwhile, and the trickle holds only its own account.
TEST_F(AccountsWindowTest, ATricklingFurtherAccountDoesNotHoldBackTheMainAccount) {
    demo::DemoConfig trickleConfig = TwoAccounts();
    trickleConfig.fault = demo::Fault::Trickle;
    trickleConfig.trickleIntervalMs = 1000;
    demo::DemoService trickling(trickleConfig);
    ASSERT_TRUE(trickling.start());
    h = std::make_unique<AppFixture>(TwoAccounts(), WithFurther("shop", trickling.baseUrl()));
    keepPassword("shop", trickling.baseUrl(), "shop123");
    h->dialog->OnInitDialog();
    h->typeAccount("demo", "demo123");
    h->dialog->OnBnClickedStart();
    Settle(h->dialog->session());
    const AccountMonitor& slow = *h->dialog->furtherAccount("shop");
    EXPECT_EQ(TaskTree(*h->dialog)->topLevelItem(0)->childCount(), 12);
    EXPECT_EQ(slow.session().phase(), SessionPhase::Starting);

    const std::size_t lists = h->requestsFor("/site/task/list.xml");
    h->dialog->session().fireTimer(MonitoringSession::kRefreshTaskListTimer);
    Settle(h->dialog->session());
    h->dialog->session().fireTimer(MonitoringSession::kRefreshReportsTimer);
    Settle(h->dialog->session());
    EXPECT_GT(h->requestsFor("/site/task/list.xml"), lists);
    EXPECT_TRUE(fs::exists("10002.zv"));
    EXPECT_EQ(slow.session().phase(), SessionPhase::Starting);

    h->dialog->OnBnClickedStop();
    EXPECT_FALSE(h->dialog->anyMonitoring());
    trickling.stop();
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

// The shaded outage spans of a chart, as the band series' outline has them.
std::size_t ShadedSpanCount(const ChartWindow& chart) {
    for (QAbstractSeries* series : NamedChild<QChartView>(chart, "chartView")->chart()->series()) {
        if (series->objectName() == QStringLiteral("seriesOutages")) {
            return static_cast<std::size_t>(
                       static_cast<QAreaSeries*>(series)->upperSeries()->points().size()) /
                   4;
        }
    }
    return 0;
}

// The chart window a double-click on `item` opens (or raises).
ChartWindow* OpenChart(CZarvoDlg& dialog, QTreeWidgetItem* item) {
    const auto before = dialog.findChildren<ChartWindow*>();
    emit TaskTree(dialog)->itemDoubleClicked(item, 0);
    AppFixture::processEvents();
    for (ChartWindow* window : dialog.findChildren<ChartWindow*>()) {
        if (!before.contains(window)) {
            return window;
        }
    }
    return nullptr;
}

// Chooses 查看事件记录 in the context menu of `item`; the history window it opens.
HistoryWindow* OpenTaskHistory(CZarvoDlg& dialog, QTreeWidgetItem* item) {
    QTreeWidget* tree = TaskTree(dialog);
    tree->scrollToItem(item);
    emit tree->customContextMenuRequested(tree->visualItemRect(item).center());
    auto* menu = tree->findChild<QMenu*>(QStringLiteral("menuTaskTree"));
    if (!menu) {
        return nullptr;
    }
    auto* entry = menu->findChild<QAction*>(QStringLiteral("actionTaskHistory"));
    if (!entry || !entry->isEnabled()) {
        return nullptr;
    }
    entry->trigger();
    delete menu;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* shown = qobject_cast<HistoryWindow*>(window)) {
            return shown;
        }
    }
    return nullptr;
}

// Both accounts list a task 10002; each of them is read, charted and recorded as its own
// account's, the further account's from its own service and folder.
class FurtherAccountTaskTest : public AccountsWindowTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(shopService.start());
        h = std::make_unique<AppFixture>(TwoAccounts(), WithFurther("shop", shopService.baseUrl()));
        keepPassword("shop", shopService.baseUrl(), "shop123");
        HistoryFeed& history = h->recordHistory();
        // An outage of the shop's 10002 on the report's last but one day; none of the main
        // account's 10002 falls on the report's days.
        const history::AccountKey shopKey{
            .service = h->dialog->furtherAccount("shop")->session().settings().apiBase,
            .userName = "shop"};
        const auto day = std::chrono::sys_days(std::chrono::year(2026) / 12 / 14);
        const std::vector<history::TaskSeen> passing{{.id = "10002", .name = "商店首页"}};
        const std::vector<history::TaskSeen> failing{
            {.id = "10002", .name = "商店首页", .failing = true}};
        history.recordTaskList(shopKey, passing, day - std::chrono::hours(24));
        history.recordTaskList(shopKey, failing, day + std::chrono::hours(10));
        history.recordTaskList(shopKey, passing, day + std::chrono::hours(22));
        h->initDialog();
        h->startMonitoring();
        Settle(h->dialog->furtherAccount("shop")->session());
        ASSERT_THAT(RootTexts(*TaskTree(*h->dialog)), ElementsAre("demo", "shop"));
        mainTask = TaskOf(*TaskTree(*h->dialog), 0, "10002");
        shopTask = TaskOf(*TaskTree(*h->dialog), 1, "10002");
        ASSERT_NE(mainTask, nullptr);
        ASSERT_NE(shopTask, nullptr);
    }

    void TearDown() override {
        h.reset();
        shopService.stop();
    }

    // The shop on a service of its own, whose task list a test can change alone.
    demo::DemoService shopService{demo::DemoConfig{.accounts = {ShopAccount()}}};
    TaskItem* mainTask = nullptr;
    TaskItem* shopTask = nullptr;
};

TEST_F(FurtherAccountTaskTest, ReportListAndChartReadTheAccountsOwnFolder) {
    ASSERT_TRUE(fs::exists(h->dialog->furtherAccount("shop")->session().folder() / "10002.zv"));
    fs::remove("10002.zv");  // the main account's report of the same id

    TaskTree(*h->dialog)->setCurrentItem(shopTask);
    EXPECT_EQ(ShownReport(*ReportList(*h->dialog)).rows().size(), 30u);
    TaskTree(*h->dialog)->setCurrentItem(mainTask);
    EXPECT_TRUE(ShownReport(*ReportList(*h->dialog)).rows().empty());

    ChartWindow* shopChart = OpenChart(*h->dialog, shopTask);
    ASSERT_NE(shopChart, nullptr);
    EXPECT_EQ(shopChart->windowTitle(), "商店首页 — 响应时间");
    EXPECT_EQ(shopChart->series().dates.size(), 30u);
    EXPECT_FALSE(shopChart->isTaskGone());
    EXPECT_EQ(ShadedSpanCount(*shopChart), 1u) << "the shop's own outage";

    // The main account's task of the same id has a window of its own, with its own data.
    ChartWindow* mainChart = OpenChart(*h->dialog, mainTask);
    ASSERT_NE(mainChart, nullptr);
    EXPECT_NE(mainChart, shopChart);
    EXPECT_TRUE(mainChart->series().dates.empty());
    EXPECT_FALSE(mainChart->isTaskGone());
    EXPECT_EQ(ShadedSpanCount(*mainChart), 0u) << "never the other account's outage";
    EXPECT_EQ(OpenChart(*h->dialog, shopTask), nullptr) << "raised, not opened again";
}

TEST_F(FurtherAccountTaskTest, TheChartFollowsItsAccountsSession) {
    ChartWindow* shopChart = OpenChart(*h->dialog, shopTask);
    ChartWindow* mainChart = OpenChart(*h->dialog, mainTask);
    ASSERT_NE(shopChart, nullptr);
    ASSERT_NE(mainChart, nullptr);
    MonitoringSession& shop = h->dialog->furtherAccount("shop")->session();

    // The shop's reports are refreshed: its chart reads its file again, the other's does not.
    const int shopDraws = shopChart->drawCount();
    const int mainDraws = mainChart->drawCount();
    shopService.setFault(demo::Fault::NonXml);
    shop.fireTimer(MonitoringSession::kRefreshReportsTimer);
    Settle(shop);
    EXPECT_EQ(shopChart->drawCount(), shopDraws + 1);
    EXPECT_TRUE(shopChart->series().dates.empty());
    EXPECT_EQ(mainChart->drawCount(), mainDraws);
    shopService.setFault(demo::Fault::None);

    // 10002 leaves the shop's list: its chart says so, the main account's does not.
    shopService.setCannedAnswer(demo::CannedAnswer{
        .status = 200,
        .body = demo::TaskListDocument({{.id = "20001", .name = "商店支付"}}, "UTF-8"),
        .contentType = "text/xml; charset=UTF-8",
        .taskListOnly = true});
    shop.fireTimer(MonitoringSession::kRefreshTaskListTimer);
    Settle(shop);
    EXPECT_TRUE(shopChart->isTaskGone());
    EXPECT_FALSE(mainChart->isTaskGone());

    // The main account's list changing leaves the shop's chart as it is.
    h->dialog->session().fireTimer(MonitoringSession::kRefreshTaskListTimer);
    Settle(*h->dialog);
    EXPECT_TRUE(shopChart->isTaskGone());
    EXPECT_FALSE(mainChart->isTaskGone());

    // The account removed from the settings: its chart's task is gone for good.
    shopService.setCannedAnswer(std::nullopt);
    shop.fireTimer(MonitoringSession::kRefreshTaskListTimer);
    Settle(shop);
    EXPECT_FALSE(shopChart->isTaskGone());
    AppSettings without = h->dialog->settings();
    without.accounts.clear();
    h->dialog->applySettings(without, {});
    EXPECT_TRUE(shopChart->isTaskGone());
    EXPECT_FALSE(mainChart->isTaskGone());
}

TEST_F(FurtherAccountTaskTest, TheTaskHistoryOpensOnTheAccountsTask) {
    HistoryWindow* window = OpenTaskHistory(*h->dialog, shopTask);
    ASSERT_NE(window, nullptr);
    const auto* rows =
        qobject_cast<const HistoryModel*>(NamedChild<QTableView>(*window, "tableEvents")->model());
    ASSERT_TRUE(rows->filter().task);
    EXPECT_EQ(rows->filter().task->account,
              h->dialog->furtherAccount("shop")->session().historyAccount());
    EXPECT_EQ(rows->filter().task->taskKey, "10002");
    // The shop's own rows: added, failing and recovered before the start, failing at the start.
    EXPECT_EQ(rows->rowCount(), 4);
    const auto* tasks = NamedChild<QComboBox>(*window, "comboTask");
    EXPECT_THAT(tasks->currentText().toStdString(), HasSubstr("shop @ " + shopService.baseUrl()));

    ASSERT_EQ(OpenTaskHistory(*h->dialog, mainTask), window);
    EXPECT_EQ(rows->filter().task->account, h->dialog->session().historyAccount());
    EXPECT_THAT(tasks->currentText().toStdString(), HasSubstr("demo @ " + h->service.baseUrl()));
    delete window;
}

// Two further accounts of one user name on two services: a mute of one is not the other's,
// and the mutes file keeps them in two sections, the main account's still under its name.
TEST_F(AccountsWindowTest, MutesOfOneUserNameOnTwoServicesStayApart) {
    demo::DemoService second(TwoAccounts());
    ASSERT_TRUE(second.start());
    AppSettings settings = WithFurther("shop");
    settings.accounts.push_back({.userName = "shop", .apiBase = second.baseUrl()});
    h = std::make_unique<AppFixture>(TwoAccounts(), settings);
    keepPassword("shop", h->service.baseUrl(), "shop123");
    keepPassword("shop", second.baseUrl(), "shop123");
    h->dialog->setMuteList(MuteList::Load("muted.ini"));
    h->initDialog();
    h->startMonitoring();
    for (const auto& further : h->dialog->furtherAccounts()) {
        Settle(further->session());
    }
    const QTreeWidget& tree = *TaskTree(*h->dialog);
    ASSERT_EQ(tree.topLevelItemCount(), 3);

    // Muted from the task's own menu, as the user does it.
    QTreeWidget* treeWidget = TaskTree(*h->dialog);
    TaskItem* muted = TaskOf(tree, 2, "10002");
    treeWidget->scrollToItem(muted);
    emit treeWidget->customContextMenuRequested(treeWidget->visualItemRect(muted).center());
    auto* menu = treeWidget->findChild<QMenu*>(QStringLiteral("menuTaskTree"));
    ASSERT_NE(menu, nullptr);
    menu->findChild<QAction*>(QStringLiteral("actionMuteUntilRecovery"))->trigger();
    delete menu;
    h->dialog->muteTask("demo", "10002", MuteAction::OneHour);

    EXPECT_TRUE(TaskOf(tree, 2, "10002")->isMuted());
    EXPECT_FALSE(TaskOf(tree, 1, "10002")->isMuted()) << "the same user on another service";
    EXPECT_TRUE(TaskOf(tree, 0, "10002")->isMuted());

    const MuteList::Entries saved = MuteList::Parse(ReadFile("muted.ini"));
    const std::string section = FurtherAccountMuteSection("shop", second.baseUrl());
    EXPECT_NE(section, FurtherAccountMuteSection("shop", h->service.baseUrl()));
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_TRUE(saved.contains("demo")) << "the main account's section is its user name";
    ASSERT_TRUE(saved.contains(section));
    EXPECT_TRUE(saved.at(section).at("10002").untilRecovery());

    // A restart reads them back for the same account only.
    const std::string mutes = ReadFile("muted.ini");
    h.reset();
    h = std::make_unique<AppFixture>(TwoAccounts(), settings);
    WriteFile("muted.ini", mutes);
    keepPassword("shop", h->service.baseUrl(), "shop123");
    keepPassword("shop", second.baseUrl(), "shop123");
    h->dialog->setMuteList(MuteList::Load("muted.ini"));
    h->initDialog();
    h->startMonitoring();
    for (const auto& further : h->dialog->furtherAccounts()) {
        Settle(further->session());
    }
    EXPECT_TRUE(TaskOf(*TaskTree(*h->dialog), 2, "10002")->isMuted());
    EXPECT_FALSE(TaskOf(*TaskTree(*h->dialog), 1, "10002")->isMuted());
    EXPECT_TRUE(TaskOf(*TaskTree(*h->dialog), 0, "10002")->isMuted());
    h.reset();
    second.stop();
}

// The network coming back refreshes every account, not only the main one.
TEST_F(AccountsWindowTest, TheNetworkComingBackRefreshesEveryAccount) {
    demo::DemoService shopService(demo::DemoConfig{.accounts = {ShopAccount()}});
    ASSERT_TRUE(shopService.start());
    h = std::make_unique<AppFixture>(TwoAccounts(), WithFurther("shop", shopService.baseUrl()));
    keepPassword("shop", shopService.baseUrl(), "shop123");
    h->dialog->WatchNetwork();
    auto* watch = h->dialog->findChild<NetworkWatch*>(QStringLiteral("networkWatch"));
    ASSERT_NE(watch, nullptr);
    h->initDialog();
    h->startMonitoring();
    MonitoringSession& shop = h->dialog->furtherAccount("shop")->session();
    Settle(shop);
    const std::size_t mainLists = h->requestsFor("/site/task/list.xml");
    const std::size_t shopLists = shopService.requestCountFor("/site/task/list.xml");

    emit watch->online();
    Settle(*h->dialog);
    Settle(shop);
    EXPECT_EQ(h->requestsFor("/site/task/list.xml"), mainLists + 1);
    EXPECT_EQ(shopService.requestCountFor("/site/task/list.xml"), shopLists + 1);
    h.reset();
    shopService.stop();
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
