// The task tree's availability column, the summary over the report list and the availability
// report from the window, against the demo service and report files in a temporary folder.
#include "demo/demo_documents.h"
#include "report/figure_text.h"
#include "settings/account_password_file.h"
#include "tests/support/app_fixture.h"
#include "tests/support/csv_reader.h"
#include "tests/support/scoped_env.h"
#include "tests/support/window_parts.h"
#include "views/availability_report_dlg.h"
#include "window/availability_column.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QTimer>
#include <QToolTip>
#include <QTreeWidget>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

namespace zarvo::test {
namespace {

namespace fs = std::filesystem;
using availability::Date;
using availability::DateText;

Date Today() {
    return availability::LocalDate(std::time(nullptr));
}

Date DaysAgo(int days) {
    return Date{std::chrono::sys_days{Today()} - std::chrono::days{days}};
}

// A report of the 30 days up to today: `uptime(daysAgo)` each, 100 ms; a day for which it gives
// an empty text has no row.
std::string RecentReport(const std::function<std::string(int)>& uptime) {
    std::string text = "<report>";
    for (int ago = 29; ago >= 0; --ago) {
        const std::string value = uptime(ago);
        if (!value.empty()) {
            text += "<row><date>" + DateText(DaysAgo(ago)) + "</date><uptime_percent>" + value +
                    "</uptime_percent><resp_time_avg>100</resp_time_avg></row>";
        }
    }
    return text + "</report>";
}

const availability::RecentFigures* RecentOf(const QTreeWidgetItem* item) {
    return item->data(AvailabilityColumn::kColumn, kRecentFiguresRole)
        .value<const availability::RecentFigures*>();
}

bool EveryTaskHasFigures(const QTreeWidget& tree) {
    for (int top = 0; top < tree.topLevelItemCount(); ++top) {
        const QTreeWidgetItem* root = tree.topLevelItem(top);
        if (root->childCount() == 0) {
            return false;
        }
        for (int row = 0; row < root->childCount(); ++row) {
            if (!RecentOf(root->child(row))) {
                return false;
            }
        }
    }
    return tree.topLevelItemCount() > 0;
}

QTreeWidgetItem* TaskWithId(const QTreeWidget& tree, int root, const std::string& id) {
    QTreeWidgetItem* top = tree.topLevelItem(root);
    for (int row = 0; row < top->childCount(); ++row) {
        if (static_cast<TaskItem*>(top->child(row))->id() == id) {
            return top->child(row);
        }
    }
    return nullptr;
}

demo::DemoConfig TwoAccounts() {
    demo::DemoConfig config = demo::DefaultDemoConfig();
    config.accounts.push_back(
        {.user = "shop", .password = "shop123", .tasks = {{.id = "20001", .name = "商店支付"}}});
    return config;
}

AppSettings WithShop() {
    AppSettings settings;
    settings.accounts.push_back({.userName = "shop"});
    return settings;
}

class AvailabilityWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(
            SaveAccountPassword(kAccountPasswordFile, "shop", h.service.baseUrl(), "shop123"));
        h.initDialog();
        h.startMonitoring();
        ASSERT_TRUE(WaitUntil([&] { return EveryTaskHasFigures(tree()); }));
    }

    QTreeWidget& tree() const { return *TaskTree(*h.dialog); }

    // Reads the reports of the main account's tasks anew, waited for.
    void refreshMain() {
        QSignalSpy refreshed(&h.dialog->availabilityColumn(), &AvailabilityColumn::refreshed);
        h.dialog->refreshAvailability(tree().topLevelItem(0));
        ASSERT_TRUE(WaitUntil([&] { return refreshed.count() > 0; }));
    }

    AppFixture h{TwoAccounts(), WithShop()};
    // The settings the column's choice goes to are the test's own, never the user's.
    ScopedEnv m_configHome{"XDG_CONFIG_HOME", (h.workDir.path() / "config").string()};
};

// Every task of every account has its figures once its reports are in; the item's text stays
// its name; the figures follow the report files.
TEST_F(AvailabilityWindowTest, EveryTaskShowsItsLastDays) {
    ASSERT_EQ(tree().topLevelItemCount(), 2);
    QTreeWidgetItem* shop = TaskWithId(tree(), 1, "20001");
    ASSERT_NE(shop, nullptr);
    EXPECT_EQ(shop->text(0), QStringLiteral("商店支付"));
    EXPECT_TRUE(RecentOf(shop)->readable);
    EXPECT_EQ(RecentOf(shop)->classes.size(), 30u);

    // A full month at 100 %, a week with two bad days, a report that cannot be read.
    WriteFile("10001.zv", RecentReport([](int) { return "100"; }));
    WriteFile("10003.zv", RecentReport([](int ago) {
                  return ago == 1 ? "90" : ago == 3 ? "96" : ago == 10 ? "" : "99.5";
              }));
    WriteFile("10004.zv", "<report><row><date>");
    refreshMain();
    QTreeWidgetItem* full = TaskWithId(tree(), 0, "10001");
    QTreeWidgetItem* mixed = TaskWithId(tree(), 0, "10003");
    QTreeWidgetItem* broken = TaskWithId(tree(), 0, "10004");
    EXPECT_EQ(full->text(0), QStringLiteral("公司首页"));
    EXPECT_EQ(full->text(1), QStringLiteral("100.00 %"));
    // (5 × 99.5 + 90 + 96) / 7 = 97.642...
    EXPECT_EQ(mixed->text(1), QStringLiteral("97.64 %"));
    EXPECT_EQ(broken->text(1), QStringLiteral("无数据"));
    const auto& days = RecentOf(mixed)->classes;
    EXPECT_EQ(days.at(29 - 1), availability::DayClass::Poor);
    EXPECT_EQ(days.at(29 - 3), availability::DayClass::Fair);
    EXPECT_EQ(days.at(29 - 10), availability::DayClass::NoData);
    EXPECT_EQ(days.at(29), availability::DayClass::Good);
    EXPECT_FALSE(RecentOf(broken)->readable);
}

// The tooltip over a day's cell names the day, its availability and its response time.
TEST_F(AvailabilityWindowTest, ATipNamesTheDayUnderThePointer) {
    WriteFile("10003.zv", RecentReport([](int ago) { return ago == 0 ? "96" : "100"; }));
    refreshMain();
    h.dialog->show();
    Settle(*h.dialog);
    QTreeWidgetItem* task = TaskWithId(tree(), 0, "10003");
    tree().scrollToItem(task);
    const QRect cell = tree().visualItemRect(task);
    const int columnLeft = tree().header()->sectionViewportPosition(AvailabilityColumn::kColumn);
    const int columnWidth = tree().header()->sectionSize(AvailabilityColumn::kColumn);
    // The last cell of the strip, today, lies at its right end.
    const QPoint today(columnLeft + columnWidth - 10, cell.center().y());
    QHelpEvent help(QEvent::ToolTip, today, tree().viewport()->mapToGlobal(today));
    QApplication::sendEvent(tree().viewport(), &help);
    EXPECT_EQ(QToolTip::text(), QStringLiteral("%1：可用率 96.00 %，平均响应时间 100 ms")
                                    .arg(QString::fromStdString(DateText(Today()))));
}

// The summary over the report list follows the selected task; the list keeps its rows.
TEST_F(AvailabilityWindowTest, TheReportListHasItsSummary) {
    const auto* summary = h.dialog->findChild<QLabel*>(QStringLiteral("lblAvailabilitySummary"));
    ASSERT_NE(summary, nullptr);
    tree().setCurrentItem(TaskWithId(tree(), 0, "10001"));
    EXPECT_EQ(summary->text(), AvailabilitySummary(*RecentOf(tree().currentItem())));
    // New figures of the selected task show in its summary once they are read.
    WriteFile("10001.zv", RecentReport([](int ago) { return ago < 7 ? "99" : "100"; }));
    refreshMain();
    EXPECT_EQ(summary->text(),
              QStringLiteral("近 7 天可用率 99.00 %，近 30 天 99.76 %，30 天平均响应时间 100 ms"));
    EXPECT_EQ(ShownReport(*ReportList(*h.dialog)).rows().size(), 30u);
    // The account's item leaves the list and its summary as they are.
    const QString shown = summary->text();
    tree().setCurrentItem(tree().topLevelItem(0));
    EXPECT_EQ(summary->text(), shown);
}

// The header's context menu hides the column, and the choice is kept in the settings file.
TEST_F(AvailabilityWindowTest, TheHeaderHidesTheColumnAndKeepsTheChoice) {
    const fs::path file = DefaultAppSettingsFile();
    ASSERT_EQ(file, h.workDir.path() / "config" / "zarvo" / "zarvo.conf");
    EXPECT_FALSE(tree().isColumnHidden(AvailabilityColumn::kColumn));
    QTimer::singleShot(0, [] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        QAction* action = menu->findChild<QAction*>(QStringLiteral("actionAvailabilityColumn"));
        ASSERT_NE(action, nullptr);
        EXPECT_TRUE(action->isChecked());
        action->trigger();
        menu->close();
    });
    emit tree().header()->customContextMenuRequested(QPoint(5, 5));
    EXPECT_TRUE(tree().isColumnHidden(AvailabilityColumn::kColumn));
    EXPECT_FALSE(LoadAppSettings(file, nullptr).availabilityColumn);
    EXPECT_NE(ReadFile(file).find("AvailabilityColumn=false"), std::string::npos);
    // The next window starts with the column hidden.
    CZarvoDlg next(LoadAppSettings(file, nullptr));
    EXPECT_TRUE(TaskTree(next)->isColumnHidden(AvailabilityColumn::kColumn));
}

// 可用率报告… writes the report of the accounts chosen, as the stored reports have it.
TEST_F(AvailabilityWindowTest, TheReportIsWrittenForTheChosenAccount) {
    WriteFile("10001.zv", RecentReport([](int) { return "99.5"; }));
    const availability::Period period = availability::LastDays(Today(), 30);
    const auto written = [&](const ReportChoice& choice, const QString& path) {
        QSignalSpy done(h.dialog.get(), &CZarvoDlg::availabilityReportWritten);
        h.dialog->writeAvailabilityReport(choice, path);
        EXPECT_TRUE(WaitUntil([&] { return done.count() > 0; }));
        return done.count() > 0 && done.at(0).at(1).toBool();
    };
    ASSERT_TRUE(written({.account = 0, .period = period, .format = report::ReportFormat::Csv},
                        QStringLiteral("demo.csv")));
    const auto records = ParseCsv(ReadFile("demo.csv").substr(3));
    ASSERT_TRUE(records);
    std::vector<std::string> tasks;
    for (const auto& record : *records) {
        if (record.size() > 6 && record[0] == "demo") {
            tasks.push_back(record[2] + " " + record[6]);
        }
    }
    EXPECT_THAT(tasks, ::testing::Contains("公司首页 99.50"));
    EXPECT_THAT(tasks, ::testing::Not(::testing::Contains(::testing::HasSubstr("商店"))));
    ASSERT_TRUE(written({.period = period, .format = report::ReportFormat::Html},
                        QStringLiteral("all.html")));
    EXPECT_NE(ReadFile("all.html").find("商店支付"), std::string::npos);

    // A file that cannot be written says where and why.
    EXPECT_FALSE(written({.period = period, .format = report::ReportFormat::Pdf},
                         QStringLiteral("missing/r.pdf")));
    ASSERT_FALSE(h.boxes.boxes().empty());
    EXPECT_THAT(h.boxes.boxes().back().text, ::testing::HasSubstr("可用率报告没有写到"));
}

// The dialog hands back the account, the period and the format chosen.
TEST(AvailabilityReportDialogTest, HandsBackTheChoice) {
    const Date today = *availability::ParseDate("2027-01-20");
    AvailabilityReportDialog dialog({QStringLiteral("demo @ a"), QStringLiteral("shop @ b")},
                                    today);
    EXPECT_FALSE(dialog.choice().account);
    EXPECT_EQ(dialog.choice().period.text(), "2026-12");
    EXPECT_EQ(dialog.choice().format, report::ReportFormat::Pdf);
    auto* account = dialog.findChild<QComboBox*>(QStringLiteral("comboReportAccount"));
    auto* period = dialog.findChild<QComboBox*>(QStringLiteral("comboReportPeriod"));
    auto* format = dialog.findChild<QComboBox*>(QStringLiteral("comboReportFormat"));
    auto* first = dialog.findChild<QDateEdit*>(QStringLiteral("dateReportFirst"));
    auto* last = dialog.findChild<QDateEdit*>(QStringLiteral("dateReportLast"));
    account->setCurrentIndex(2);
    format->setCurrentIndex(1);
    EXPECT_EQ(dialog.choice().account, 1u);
    EXPECT_EQ(dialog.choice().format, report::ReportFormat::Csv);
    period->setCurrentIndex(1);
    EXPECT_EQ(dialog.choice().period.text(), "2027-01-01..2027-01-20");
    EXPECT_FALSE(first->isEnabled());
    period->setCurrentIndex(2);
    EXPECT_EQ(dialog.choice().period.text(), "2027-01-14..2027-01-20");
    period->setCurrentIndex(3);
    EXPECT_TRUE(first->isEnabled());
    first->setDate(QDate(2026, 11, 3));
    last->setDate(QDate(2026, 11, 9));
    EXPECT_EQ(dialog.choice().period.text(), "2026-11-03..2026-11-09");
    // The last day never goes before the first.
    last->setDate(QDate(2026, 11, 1));
    EXPECT_EQ(dialog.choice().period.text(), "2026-11-03..2026-11-03");
}

}  // namespace
}  // namespace zarvo::test
