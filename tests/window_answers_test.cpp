// What each kind of answer of the service does to a start, an automatic start, a task-list
// refresh and a reports refresh: boxes, fields, the remembered account, the tree, the document
// files, the state text and the tray icon. Real widgets, real libcurl, real files.
#include "monitor/task_list.h"
#include "settings/credential_store.h"
#include "tests/support/app_fixture.h"
#include "tests/support/clock_text.h"
#include "tests/support/window_parts.h"

#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace zarvo::test {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The number in this text has to agree with the status of the service_error_with_xml_body row, the
// one row that expects this box.
constexpr const char* kServiceError503 = "监控宝服务器返回错误（HTTP 503），请稍后再试！";
// Put in list.zv before the service answers, so a file left alone can be told from a replaced one.
// It holds one task, so a tree filled from this file instead of from an answer would fail the
// empty-tree checks.
constexpr const char* kPreviousDocument = "<tasks><task><task_name>旧</task_name></task></tasks>";
constexpr const char* kHtmlErrorPage =
    "<!DOCTYPE html><html><head><title>401 Unauthorized</title></head>"
    "<body><h1>401</h1></body></html>";
// XML, but not a task list, sent with status 503: the status has to decide, even though the body
// could be parsed.
constexpr const char* kXmlErrorDocument = "<error><code>503</code></error>";

// How the service answers, set on the demo service before the caller runs.
struct Answer {
    const char* name;
    std::function<void(demo::DemoService&)> apply;
    // Picks the branch of each test. The ok row leaves startBox and stateWhat out, which makes
    // them null, so the tests that use them return from the good branch first.
    bool good;         // a complete 2xx task list
    // True without good in one row, ok_without_xml: the files change although no task can be read
    // from the body.
    bool stored;       // a 2xx body replaces the document files
    std::string body;  // the body that then replaces them
    const char* startBox;
    // True where the account counts as rejected; otherwise what the user typed stays in the fields
    // for another try.
    bool startEmptiesFields;
    const char* stateWhat;  // state text before "（自", for the refreshes
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Answer. Without it a failing case would print the bytes of the struct instead of the row's name.
void PrintTo(const Answer& answer, std::ostream* out) {
    *out << answer.name;
}

// Members a row leaves out are false, null or empty. A new row needs a unique name of letters,
// digits and underscores, because the name becomes part of the test's name.
const std::vector<Answer>& Answers() {
    static const std::vector<Answer> answers = {
        {.name = "ok", .apply = [](demo::DemoService&) {}, .good = true, .stored = true},
        {.name = "ok_without_xml",
         .apply = [](demo::DemoService& s) { s.setFault(demo::Fault::NonXml); },
         .stored = true,
         .startBox = kRejected,
         .startEmptiesFields = true,
         .stateWhat = "监控宝的用户名和密码不正确"},
        {.name = "rejected_with_html_page",
         .apply =
             [](demo::DemoService& s) {
                 s.setCannedAnswer(demo::CannedAnswer{.status = 401, .body = kHtmlErrorPage});
             },
         .startBox = kRejected,
         .startEmptiesFields = true,
         .stateWhat = "监控宝的用户名和密码不正确"},
        {.name = "service_error_with_xml_body",
         .apply =
             [](demo::DemoService& s) {
                 s.setCannedAnswer(demo::CannedAnswer{
                     .status = 503, .body = kXmlErrorDocument, .contentType = "application/xml"});
             },
         .startBox = kServiceError503,
         .stateWhat = "监控宝服务器返回错误 HTTP 503"},
        {.name = "unreachable_cut_short",
         .apply = [](demo::DemoService& s) { s.setFault(demo::Fault::CutShort); },
         .startBox = kNoConnection,
         .stateWhat = "无法连接监控宝服务器"},
    };
    return answers;
}

// The state text with every clock time written as HH:MM.
std::string StateText(const CZarvoDlg& dialog) {
    // Masking lets the expected texts be fixed strings: a time such as 09:41 compares as HH:MM.
    return test::MaskClockTimes(dialog.session().state().text());
}

std::string StatusCaption(const CZarvoDlg& dialog) {
    return dialog.findChild<QGroupBox*>("grpStatus")->title().toStdString();
}

TrayLook ShownTrayLook(const CZarvoDlg& dialog) {
    return static_cast<TrayLook>(TrayIcon(dialog)->property("trayLook").toInt());
}

// The state shows the same in the window, the tray tip and the tray icon.
void ExpectStateShown(const CZarvoDlg& dialog, const std::string& text, TrayLook look) {
    // Only this comparison is masked. The caption and the tip are held against the unmasked text,
    // so all three must show the very same times.
    EXPECT_EQ(StateText(dialog), text);
    const std::string shown = dialog.session().state().text();
    EXPECT_EQ(StatusCaption(dialog), "目前状态：" + shown);
    // The tip's first two lines; the failing tasks' names may follow.
    EXPECT_EQ(TrayIcon(dialog)->toolTip().split(u'\n').mid(0, 2).join(u'\n').toStdString(),
              "网站监视器 Zarvo [Quillfen]\n" + shown);
    EXPECT_EQ(ShownTrayLook(dialog), look);
}

// Each TEST_P below runs once for every row of Answers(), with a new AppFixture each time, so no
// answer set on the service carries over to the next case.
class AnswerTest : public ::testing::TestWithParam<Answer> {
protected:
    void typeAndStart() {
        h.typeAccount("demo", "demo123");
        h.dialog->OnBnClickedStart();
        Settle(*h.dialog);
    }
    // Call this before applying the row's answer: it needs the service's usual answers to get the
    // 12 tasks that the refresh tests then expect to survive.
    void startWell() {
        h.dialog->OnInitDialog();
        Settle(*h.dialog);
        typeAndStart();
        ASSERT_EQ(h.taskItems().size(), 12u);
        // Drops the alerts of this first start, so later checks on the boxes see only what the
        // refresh brings up.
        h.boxes.clear();
    }
    AppFixture h;
};

TEST_P(AnswerTest, StartByTheUser) {
    const Answer& answer = GetParam();
    h.dialog->OnInitDialog();
    Settle(*h.dialog);
    WriteFile("list.zv", kPreviousDocument);
    answer.apply(h.service);

    typeAndStart();

    if (answer.good) {
        EXPECT_THAT(h.boxes.texts(), ElementsAre(kAlertFor10002, kAlertFor10007));
        EXPECT_TRUE(IsMonitoring(*h.dialog));
        EXPECT_TRUE(fs::exists(kCredentialFile));
        EXPECT_EQ(h.taskItems().size(), 12u);
        // One report request for each of the 12 tasks.
        EXPECT_EQ(h.requestsFor("/report.xml"), 12u);
        ExpectStateShown(*h.dialog, "2 个监控项目异常", TrayLook::Failing);
        return;
    }
    ASSERT_EQ(h.boxes.boxes().size(), 1u);
    EXPECT_EQ(h.boxes.boxes()[0].text, answer.startBox);
    EXPECT_EQ(h.boxes.boxes()[0].caption, "Zarvo");
    // Example: after the 503 answer the field still reads "demo"; after the 401 page it is empty.
    const std::string fieldText = answer.startEmptiesFields ? "" : "demo";
    EXPECT_EQ(UserNameEdit(*h.dialog)->text().toStdString(), fieldText);
    EXPECT_FALSE(IsMonitoring(*h.dialog));
    EXPECT_FALSE(fs::exists(kCredentialFile));
    // The single top-level item stays, but with no tasks under it.
    ASSERT_EQ(TaskTree(*h.dialog)->topLevelItemCount(), 1);
    EXPECT_THAT(h.taskItems(), IsEmpty());
    EXPECT_THAT(h.dialog->session().taskList(), IsEmpty());
    EXPECT_EQ(h.requestsFor("/report.xml"), 0u);
    if (!answer.stored) {
        EXPECT_EQ(ReadFile("list.zv"), kPreviousDocument);
    }
    ExpectStateShown(*h.dialog, "未开始监控", TrayLook::Grey);

    // Until the next start, no tick logs in, alerts or touches the tree.
    const auto requests = h.service.requestCount();
    // Removes the box of the failed start, so the empty check below speaks for the two ticks
    // alone.
    h.boxes.clear();
    // Timer 1 drives the task-list refresh and timer 2 the reports refresh; neither may send a
    // request now.
    h.dialog->session().fireTimer(1);
    Settle(*h.dialog);
    h.dialog->session().fireTimer(2);
    Settle(*h.dialog);
    AppFixture::processEvents();
    EXPECT_EQ(h.service.requestCount(), requests);
    EXPECT_THAT(h.boxes.texts(), IsEmpty());
    EXPECT_EQ(TaskTree(*h.dialog)->topLevelItemCount(), 1);
    EXPECT_THAT(h.taskItems(), IsEmpty());
}

TEST_P(AnswerTest, AutomaticStartIsQuietAndTheStateSaysWhatHappened) {
    const Answer& answer = GetParam();
    // The account has to be on disk before OnInitDialog, which then starts monitoring without a
    // click.
    ASSERT_TRUE(SaveAccount(kCredentialFile, "demo", "demo123"));
    const std::string storedAccount = ReadFile(kCredentialFile);
    WriteFile("list.zv", kPreviousDocument);
    answer.apply(h.service);

    h.dialog->OnInitDialog();
    Settle(*h.dialog);

    // Holds for every row, a rejected account included, unlike the start by the user, where a
    // failure leaves monitoring stopped.
    EXPECT_TRUE(IsMonitoring(*h.dialog));
    // Even a rejection must leave the remembered account byte for byte as it was.
    EXPECT_EQ(ReadFile(kCredentialFile), storedAccount);
    if (answer.good) {
        EXPECT_THAT(h.boxes.texts(), ElementsAre(kAlertFor10002, kAlertFor10007));
        EXPECT_EQ(h.taskItems().size(), 12u);
        ExpectStateShown(*h.dialog, "2 个监控项目异常", TrayLook::Failing);
        return;
    }
    EXPECT_THAT(h.boxes.texts(), IsEmpty());
    // Empty although list.zv held a task before the start: the old document is not shown in place
    // of an answer.
    EXPECT_THAT(h.taskItems(), IsEmpty());
    EXPECT_EQ(h.requestsFor("/report.xml"), 0u);
    if (!answer.stored) {
        EXPECT_EQ(ReadFile("list.zv"), kPreviousDocument);
    }
    // Monitoring runs without reaching the service: the tray tells it apart from "stopped".
    ExpectStateShown(*h.dialog, std::string(answer.stateWhat) + "（自 HH:MM 起）", TrayLook::Lost);
}

TEST_P(AnswerTest, TaskListRefreshKeepsTheLastGoodTasksUntilTheNextGoodOne) {
    const Answer& answer = GetParam();
    startWell();
    // Kept as a pointer and compared as one after the refresh, so a failed refresh must keep the
    // same tree items, not rebuild equal ones.
    QTreeWidgetItem* selected = TaskTree(*h.dialog)->topLevelItem(0)->child(2);
    TaskTree(*h.dialog)->setCurrentItem(selected);
    const auto rows = ShownReport(*ReportList(*h.dialog)).rows();
    ASSERT_FALSE(rows.empty());
    const std::string goodList = ReadFile("list.zv");
    answer.apply(h.service);

    h.dialog->session().fireTimer(1);
    Settle(*h.dialog);

    EXPECT_TRUE(IsMonitoring(*h.dialog));
    EXPECT_EQ(h.taskItems().size(), 12u);
    EXPECT_EQ(h.dialog->session().taskList().size(), 12u);
    if (answer.good) {
        // The alerts were cleared after the start, so these two are new: a good refresh alerts
        // again for tasks that are still failing.
        EXPECT_THAT(h.boxes.texts(), ElementsAre(kAlertFor10002, kAlertFor10007));
        ExpectStateShown(*h.dialog, "2 个监控项目异常", TrayLook::Failing);
        return;
    }
    EXPECT_THAT(h.boxes.texts(), IsEmpty());
    EXPECT_EQ(TaskTree(*h.dialog)->currentItem(), selected);
    EXPECT_EQ(ShownReport(*ReportList(*h.dialog)).rows(), rows);
    // With ok_without_xml the file is replaced, yet the tree and the session's list keep their 12
    // tasks, so those must not depend on the file's new content.
    if (!answer.stored) {
        // Compared inside EXPECT_TRUE, so a mismatch does not print both whole documents.
        EXPECT_TRUE(ReadFile("list.zv") == goodList);
    }
    // The first time is when the failure began, the second that of the data still shown. The
    // automatic start has no second part, as it has no earlier good data.
    const std::string failed = std::string(answer.stateWhat) + "（自 HH:MM 起，显示 HH:MM 的数据）";
    ExpectStateShown(*h.dialog, failed, TrayLook::Lost);

    // A second failure keeps the time of the first; the next good refresh clears the state.
    const std::string firstText = h.dialog->session().state().text();
    h.dialog->session().fireTimer(1);
    Settle(*h.dialog);
    EXPECT_EQ(h.dialog->session().state().text(), firstText);
    // Some rows set a fault and others a canned answer, so both are reset to bring back the usual
    // answers whichever row is running.
    h.service.setFault(demo::Fault::None);
    h.service.setCannedAnswer(std::nullopt);
    h.dialog->session().fireTimer(1);
    Settle(*h.dialog);
    ExpectStateShown(*h.dialog, "2 个监控项目异常", TrayLook::Failing);
    EXPECT_EQ(h.taskItems().size(), 12u);
}

TEST_P(AnswerTest, ReportsRefreshKeepsTheLastGoodReports) {
    const Answer& answer = GetParam();
    startWell();
    TaskTree(*h.dialog)->setCurrentItem(TaskTree(*h.dialog)->topLevelItem(0)->child(0));
    const auto rows = ShownReport(*ReportList(*h.dialog)).rows();
    const std::string goodReport = ReadFile("10001.zv");
    ASSERT_FALSE(goodReport.empty());
    answer.apply(h.service);

    h.dialog->session().fireTimer(2);
    Settle(*h.dialog);

    // 12 requests from the start and 12 from this tick: a bad answer to one report does not stop
    // the others from being asked for.
    EXPECT_EQ(h.requestsFor("/report.xml"), 24u);
    EXPECT_EQ(ShownReport(*ReportList(*h.dialog)).rows(), rows);
    // The ok row takes neither branch: its report is stored anew, and whether the text differs is
    // left open.
    if (!answer.stored) {
        EXPECT_TRUE(ReadFile("10001.zv") == goodReport);
    } else if (!answer.good) {
        EXPECT_NE(ReadFile("10001.zv"), goodReport);  // a 2xx body, whatever it holds, is stored
    }
    // The state comes from the task list alone.
    ExpectStateShown(*h.dialog, "2 个监控项目异常", TrayLook::Failing);
}

INSTANTIATE_TEST_SUITE_P(Answers, AnswerTest, ::testing::ValuesIn(Answers()),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// "立即刷新" runs the task list and then the reports through the ticks' path, held back while a
// box is open; it is disabled while monitoring is stopped.
TEST(TrayMenuTest, RefreshNowRunsBothRefreshesAndIsDisabledWhenStopped) {
    AppFixture h;
    h.dialog->OnInitDialog();
    Settle(*h.dialog);
    QMenu* menu = TrayMenu(*h.dialog);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(TrayIcon(*h.dialog)->contextMenu(), menu);
    std::vector<std::string> texts;
    for (const QAction* action : menu->actions()) {
        texts.push_back(action->text().toStdString());
    }
    // The list is exact and ordered. A separator is an action too and would appear here as an
    // entry with an empty text.
    EXPECT_THAT(texts, ElementsAre("显示主窗口", "立即刷新", "事件记录", "可用率报告…", "设置…",
                                   "暂停提醒 1 小时", "退出"));
    auto* refresh = menu->findChild<QAction*>("actionTrayRefresh");
    EXPECT_FALSE(refresh->isEnabled());

    h.typeAccount("demo", "demo123");
    std::size_t listRequestsInsideAlert = 0;
    bool refreshedInsideAlert = false;
    // The start raises two alerts; the flag limits the trigger to the first box that opens.
    h.boxes.whileOpen([&](const ShownBox&) {
        if (!refreshedInsideAlert) {
            refreshedInsideAlert = true;
            refresh->trigger();
            // Read right after the trigger, while the box is still open. The value 1 is the
            // start's own request, so the refresh has not been sent yet.
            listRequestsInsideAlert = h.requestsFor("/site/task/list.xml");
        }
    });
    h.dialog->OnBnClickedStart();
    Settle(*h.dialog);
    EXPECT_TRUE(refresh->isEnabled());
    EXPECT_EQ(listRequestsInsideAlert, 1u);
    // The callback refers to locals of this test and is taken out before the held-back refresh can
    // raise its own alerts.
    h.boxes.whileOpen(nullptr);
    AppFixture::processEvents();
    // One list request from the start and one from the refresh; likewise 24 reports are 12 and 12.
    EXPECT_EQ(h.requestsFor("/site/task/list.xml"), 2u);
    EXPECT_EQ(h.requestsFor("/report.xml"), 24u);

    h.dialog->OnBnClickedStop();
    EXPECT_FALSE(refresh->isEnabled());
    // A disabled QAction does not emit its signal when triggered, so the count stays at 2.
    refresh->trigger();
    EXPECT_EQ(h.requestsFor("/site/task/list.xml"), 2u);
    ExpectStateShown(*h.dialog, "未开始监控", TrayLook::Grey);
}

TEST(TrayMenuTest, ExitEntryAsksFirst) {
    AppFixture h;
    h.dialog->OnInitDialog();
    Settle(*h.dialog);
    // The answer has to be set before the trigger, which opens the question. With No, the tray
    // icon must still be there afterwards.
    h.boxes.setAnswer(QMessageBox::No);
    TrayMenu(*h.dialog)->findChild<QAction*>("actionTrayExit")->trigger();
    EXPECT_THAT(h.boxes.texts(), ElementsAre("确定退出吗?"));
    EXPECT_NE(TrayIcon(*h.dialog), nullptr);
}

TEST(TrayMenuTest, AllPassingShowsTheCountAndTheUnchangedIcon) {
    demo::DemoConfig config = demo::DefaultDemoConfig();
    // Taken by reference so the change reaches config, and done before AppFixture is built from
    // it. With no failing task there is no alert, and the state text gives the full count of 12.
    for (demo::DemoTask& task : config.accounts[0].tasks) {
        task.failing = false;
    }
    AppFixture h(config);
    h.dialog->OnInitDialog();
    Settle(*h.dialog);
    h.typeAccount("demo", "demo123");
    h.dialog->OnBnClickedStart();
    Settle(*h.dialog);
    EXPECT_THAT(h.boxes.texts(), IsEmpty());
    ExpectStateShown(*h.dialog, "全部正常（12 个监控项目）", TrayLook::Normal);
}

}  // namespace
}  // namespace zarvo::test
