// Starting, stopping and refreshing the monitoring on real widgets against the demo service.
#include "monitor/task_list.h"
#include "settings/credential_store.h"
#include "tests/support/app_fixture.h"
#include "tests/support/window_parts.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace zarvo::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Shown when either field is empty at a start; no request goes out in that case.
constexpr const char* kEmptyFields = "监控宝的用户名和密码不能为空！";

// GoogleTest builds a new fixture object for each test, so the window, the demo service and the
// recorded boxes start fresh. Tests derived from this one begin with an initialised, stopped
// window and drive it by typing an account, pressing Start and settling before they look at
// anything.
class MonitoringTest : public ::testing::Test {
protected:
    void SetUp() override {
        // With no remembered account in the folder, initialisation sends no request and leaves the
        // window stopped with both timers running. The boxes are cleared last so that what a test
        // counts comes from its own actions.
        h.dialog->OnInitDialog();
        Settle(*h.dialog);
        h.boxes.clear();
    }
    AppFixture h;
};

// The full result of a good start: two failing tasks give two boxes in list order, the tree gets
// one root with the 12 tasks beneath it, and each task of the session's list has its own report
// file. Timer 1 refreshes the task list and timer 2 the reports.
TEST_F(MonitoringTest, StartWithGoodAccountShowsTasksAlertsAndFetchesReports) {
    h.typeAccount("demo", "demo123");
    h.dialog->OnBnClickedStart();
    Settle(*h.dialog);

    EXPECT_TRUE(IsMonitoring(*h.dialog));
    EXPECT_THAT(h.boxes.texts(), ElementsAre(kAlertFor10002, kAlertFor10007));
    for (const ShownBox& box : h.boxes.boxes()) {
        EXPECT_EQ(box.caption, "Zarvo 提示！");
        EXPECT_EQ(box.icon, MessageBox::Icon::Error);
        EXPECT_TRUE(box.systemModal);
    }
    ASSERT_EQ(TaskTree(*h.dialog)->topLevelItemCount(), 1);
    EXPECT_EQ(TaskTree(*h.dialog)->topLevelItem(0)->text(0), "demo");
    EXPECT_TRUE(TaskTree(*h.dialog)->topLevelItem(0)->isExpanded());
    EXPECT_EQ(h.taskItems().size(), 12u);
    EXPECT_EQ(h.dialog->session().taskList().size(), 12u);
    // The file names are built from the session's own list, so an id that lost its report is named
    // in the failure message.
    for (const task& record : h.dialog->session().taskList()) {
        EXPECT_TRUE(std::filesystem::exists(record.id + ".zv")) << record.id;
    }
    EXPECT_TRUE(std::filesystem::exists("list.zv"));
    EXPECT_TRUE(SessionTimer(h.dialog->session(), 1).isActive());
    EXPECT_TRUE(SessionTimer(h.dialog->session(), 2).isActive());
}

TEST_F(MonitoringTest, AccountIsRememberedOnlyWhenTheBoxIsChecked) {
    for (const bool checked : {false, true}) {
        SCOPED_TRACE(checked);
        // The file is removed so that the checked pass proves a new write and the unchecked pass
        // proves there was none. Removing a file that does not exist is not an error here.
        std::filesystem::remove(kCredentialFile);
        RememberBox(*h.dialog)->setChecked(checked);
        // The second pass begins while the first is still monitoring, so the window is stopped
        // before the next account is typed.
        h.dialog->OnBnClickedStop();
        h.typeAccount("demo", "demo123");
        h.dialog->OnBnClickedStart();
        Settle(*h.dialog);
        ASSERT_EQ(std::filesystem::exists(kCredentialFile), checked);
        if (checked) {
            const StoredAccount stored = LoadAccount(kCredentialFile);
            EXPECT_EQ(stored.userName, "demo");
            EXPECT_EQ(stored.password, "demo123");
            EXPECT_EQ(stored.flag, 1);
        }
    }
}

// The remembered password is scrambled with the key of the settings the window was given.
TEST(RememberedAccountTest, IsStoredAndReadWithTheKeyOfTheSettings) {
    // Declared before the dialogs, so it is destroyed after them. The inner block ends the first
    // dialog before the file is read back, which means the password can come from nowhere but the
    // stored file.
    TempWorkDir workDir;
    {
        CZarvoDlg dialog(AppSettings{.scrambleKey = 0x1234});
        dialog.session().setAccount("demo", "demo123");
        dialog.SaveUserInfo();
    }
    EXPECT_EQ(LoadAccount(kCredentialFile, 0x1234).password, "demo123");
    // Reading with the default key must give something else. Without this check the test would
    // also pass if the given key were ignored both when saving and when loading.
    EXPECT_NE(LoadAccount(kCredentialFile).password, "demo123");
    CZarvoDlg dialog(AppSettings{.scrambleKey = 0x1234});
    dialog.LoadUserInfo();
    EXPECT_EQ(PasswordEdit(dialog)->text(), "demo123");
}

// Either field alone is enough for a refusal, hence three cases. The check happens before any
// network traffic, so the request count stays put, and both timers go on running although the
// window is stopped.
TEST_F(MonitoringTest, EmptyFieldIsRefusedWithoutARequest) {
    const struct {
        const char* user;
        const char* password;
    } cases[] = {{"", "demo123"}, {"demo", ""}, {"", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.user) + "/" + c.password);
        // Boxes pile up across the loop, so each case clears them; otherwise the second case would
        // find two refusals instead of one.
        h.boxes.clear();
        const auto requestsBefore = h.service.requestCount();
        h.typeAccount(c.user, c.password);
        h.dialog->OnBnClickedStart();
        Settle(*h.dialog);
        EXPECT_THAT(h.boxes.texts(), ElementsAre(kEmptyFields));
        EXPECT_EQ(h.boxes.boxes()[0].caption, "Zarvo");
        EXPECT_EQ(h.service.requestCount(), requestsBefore);
        EXPECT_TRUE(IsStopped(*h.dialog));
        EXPECT_TRUE(SessionTimer(h.dialog->session(), 1).isActive());
        EXPECT_TRUE(SessionTimer(h.dialog->session(), 2).isActive());
    }
}

// Three spaces are not an empty name: the check for empty fields does not trim. One request goes
// out and the service's refusal is what the user sees.
TEST_F(MonitoringTest, BlankUserNameIsSentAndTheServiceDecides) {
    h.typeAccount("   ", "x");
    h.dialog->OnBnClickedStart();
    Settle(*h.dialog);
    EXPECT_EQ(h.requestsFor("/site/task/list.xml"), 1u);
    EXPECT_THAT(h.boxes.texts(), ElementsAre(kRejected));
}

// A rejection by the service clears both fields and the session's user name, unlike a failed
// connection, which keeps them. The root is labelled before the fields are emptied, so it still
// reads "demo" and has no tasks under it.
TEST_F(MonitoringTest, RejectedAccountEmptiesTheFieldsAndLeavesOneRoot) {
    h.typeAccount("demo", "wrong");
    h.dialog->OnBnClickedStart();
    Settle(*h.dialog);

    EXPECT_THAT(h.boxes.texts(), ElementsAre(kRejected));
    EXPECT_EQ(h.boxes.boxes()[0].caption, "Zarvo");
    EXPECT_EQ(h.boxes.boxes()[0].icon, MessageBox::Icon::None);
    EXPECT_TRUE(UserNameEdit(*h.dialog)->text().isEmpty());
    EXPECT_TRUE(PasswordEdit(*h.dialog)->text().isEmpty());
    EXPECT_TRUE(h.dialog->session().userName().empty());
    EXPECT_TRUE(IsStopped(*h.dialog));
    ASSERT_EQ(TaskTree(*h.dialog)->topLevelItemCount(), 1);
    EXPECT_EQ(TaskTree(*h.dialog)->topLevelItem(0)->text(0), "demo");
    EXPECT_THAT(h.taskItems(), IsEmpty());
    EXPECT_FALSE(std::filesystem::exists(kCredentialFile));
    EXPECT_TRUE(SessionTimer(h.dialog->session(), 1).isActive());
}

// The rejected start leaves its root in the tree. The next start has to clear it first, or there
// would be two roots here, one of them empty.
TEST_F(MonitoringTest, StartAfterARejectedStartEndsWithExactlyOneRoot) {
    h.typeAccount("demo", "wrong");
    h.dialog->OnBnClickedStart();
    Settle(*h.dialog);
    h.typeAccount("demo", "demo123");
    h.dialog->OnBnClickedStart();
    Settle(*h.dialog);
    ASSERT_EQ(TaskTree(*h.dialog)->topLevelItemCount(), 1);
    EXPECT_EQ(h.taskItems().size(), 12u);
}

// When no answer arrives, nothing is known about the account, so the typed name and password stay
// for another try and no credential file is written.
TEST_F(MonitoringTest, UnreachableServiceKeepsWhatWasTyped) {
    h.service.stop();
    h.typeAccount("demo", "demo123");
    h.dialog->OnBnClickedStart();
    Settle(*h.dialog);

    EXPECT_THAT(h.boxes.texts(), ElementsAre(kNoConnection));
    EXPECT_EQ(UserNameEdit(*h.dialog)->text(), "demo");
    EXPECT_EQ(PasswordEdit(*h.dialog)->text(), "demo123");
    EXPECT_TRUE(IsStopped(*h.dialog));
    EXPECT_FALSE(std::filesystem::exists(kCredentialFile));
}

// A partly received answer must be judged by the failed transfer, not by its content. If the
// fragment were parsed, it would look like a bad login and the password field would be emptied.
TEST_F(MonitoringTest, TransferCutShortIsAConnectionFailureNotARejection) {
    h.service.setFault(demo::Fault::CutShort);
    h.typeAccount("demo", "demo123");
    h.dialog->OnBnClickedStart();
    Settle(*h.dialog);
    EXPECT_THAT(h.boxes.texts(), ElementsAre(kNoConnection));
    EXPECT_EQ(PasswordEdit(*h.dialog)->text(), "demo123");
}

// Here the transfer itself succeeds but the body is not XML. A complete answer that holds no task
// list counts as a rejection, so the fields are emptied, in contrast to the transfer cut short.
TEST_F(MonitoringTest, NonXmlAnswerIsARejectedLogin) {
    h.service.setFault(demo::Fault::NonXml);
    h.typeAccount("demo", "demo123");
    h.dialog->OnBnClickedStart();
    Settle(*h.dialog);
    EXPECT_THAT(h.boxes.texts(), ElementsAre(kRejected));
    EXPECT_TRUE(PasswordEdit(*h.dialog)->text().isEmpty());
}

TEST_F(MonitoringTest, StopEmptiesTreeAndReportListAndStopsTimers) {
    h.typeAccount("demo", "demo123");
    h.dialog->OnBnClickedStart();
    Settle(*h.dialog);
    // Making a task the current item fills the report list. The assertion after it makes sure
    // there are rows to lose; otherwise the check for an empty list after Stop would prove
    // nothing.
    TaskTree(*h.dialog)->setCurrentItem(TaskTree(*h.dialog)->topLevelItem(0)->child(0));
    ASSERT_GT(ShownReport(*ReportList(*h.dialog)).size(), 0u);

    h.dialog->OnBnClickedStop();

    EXPECT_TRUE(IsStopped(*h.dialog));
    EXPECT_FALSE(SessionTimer(h.dialog->session(), 1).isActive());
    EXPECT_FALSE(SessionTimer(h.dialog->session(), 2).isActive());
    EXPECT_EQ(TaskTree(*h.dialog)->topLevelItemCount(), 0);
    EXPECT_EQ(ShownReport(*ReportList(*h.dialog)).size(), 0u);
    EXPECT_EQ(h.dialog->session().taskList().size(), 12u);  // the task list itself stays
    EXPECT_EQ(UserNameEdit(*h.dialog)->text(), "demo");
}

// QTimer intervals are in milliseconds: 300000 is 5 minutes for the task list and 1800000 is 30
// minutes for the reports.
TEST_F(MonitoringTest, TimersHaveTheirPeriods) {
    h.typeAccount("demo", "demo123");
    h.dialog->OnBnClickedStart();
    Settle(*h.dialog);
    EXPECT_EQ(SessionTimer(h.dialog->session(), 1).interval(), 300000);
    EXPECT_EQ(SessionTimer(h.dialog->session(), 2).interval(), 1800000);
}

// A start refused for empty fields leaves the timers running, but their ticks do nothing until
// the next start: no login, no alert, no change of the tree.
TEST_F(MonitoringTest, TaskListTickAfterARefusedStartDoesNothing) {
    h.typeAccount("demo", "");
    h.dialog->OnBnClickedStart();
    Settle(*h.dialog);
    // Drops the refusal box, so a box found at the end can come only from the ticks.
    h.boxes.clear();

    h.dialog->session().fireTimer(1);
    Settle(*h.dialog);
    h.dialog->session().fireTimer(2);
    Settle(*h.dialog);

    // The count covers the whole test: initialisation, the refused start and both ticks sent
    // nothing.
    EXPECT_EQ(h.service.requestCount(), 0u);
    EXPECT_THAT(h.boxes.texts(), IsEmpty());
    EXPECT_EQ(TaskTree(*h.dialog)->topLevelItemCount(), 0);
    EXPECT_TRUE(IsStopped(*h.dialog));
}

// A refresh repeats the alerts for tasks that still fail; having been shown once does not silence
// them. The tree is rebuilt rather than added to, so it stays at one root and 12 tasks, not 24.
TEST_F(MonitoringTest, TaskListTickRebuildsTheTreeWithFreshAlerts) {
    h.typeAccount("demo", "demo123");
    h.dialog->OnBnClickedStart();
    Settle(*h.dialog);
    h.boxes.clear();

    h.dialog->session().fireTimer(1);
    Settle(*h.dialog);

    EXPECT_THAT(h.boxes.texts(), ElementsAre(kAlertFor10002, kAlertFor10007));
    EXPECT_EQ(TaskTree(*h.dialog)->topLevelItemCount(), 1);
    EXPECT_EQ(h.taskItems().size(), 12u);
    EXPECT_TRUE(IsMonitoring(*h.dialog));
}

// Timer 2 fetches one report per task, so the count grows by 12, and a deleted report file comes
// back. The rows on screen are not reloaded by the tick, even though the files beneath them are
// new.
TEST_F(MonitoringTest, ReportsTickFetchesReportsButLeavesTheRowsShown) {
    h.typeAccount("demo", "demo123");
    h.dialog->OnBnClickedStart();
    Settle(*h.dialog);
    TaskTree(*h.dialog)->setCurrentItem(TaskTree(*h.dialog)->topLevelItem(0)->child(0));
    const auto rowsBefore = ShownReport(*ReportList(*h.dialog)).rows();
    const auto reportRequests = h.requestsFor("/report.xml");
    std::filesystem::remove("10001.zv");

    h.dialog->session().fireTimer(2);
    Settle(*h.dialog);

    EXPECT_EQ(h.requestsFor("/report.xml"), reportRequests + 12);
    EXPECT_TRUE(std::filesystem::exists("10001.zv"));
    EXPECT_EQ(ShownReport(*ReportList(*h.dialog)).rows(), rowsBefore);
}

TEST_F(MonitoringTest, TickDuringAnOpenAlertIsHeldBackAndRunsOnceAfterwards) {
    h.typeAccount("demo", "demo123");
    std::size_t listRequestsInsideAlert = 0;
    bool ticksFired = false;
    h.boxes.whileOpen([&](const ShownBox&) {
        // The callback runs for each box, including those of the refresh it causes. Without the
        // flag, the refresh's alerts would fire further ticks and each refresh would bring on
        // another.
        if (!ticksFired) {
            ticksFired = true;
            for (int i = 0; i < 3; ++i) {  // three ticks of the same timer while the alert is open
                h.dialog->session().fireTimer(1);
            }
            listRequestsInsideAlert = h.requestsFor("/site/task/list.xml");
        }
    });

    h.dialog->OnBnClickedStart();
    Settle(*h.dialog);

    // Three ticks collapse into one pending refresh. One list request for the start plus one for
    // the refresh makes 2, and two alerts for each of them make 4 boxes.
    EXPECT_EQ(listRequestsInsideAlert, 1u);               // no refresh inside the open alert
    EXPECT_EQ(h.requestsFor("/site/task/list.xml"), 2u);  // held-back ticks ran once
    EXPECT_EQ(h.boxes.boxes().size(), 4u);  // the start's alerts, then the refresh's, unstacked
    EXPECT_EQ(TaskTree(*h.dialog)->topLevelItemCount(), 1);
}

// Stop has to reach a start that is waiting inside its own alert. Once the box closes, the rest of
// that start is abandoned: no second alert, no report requests, and the tick held back is dropped
// with it.
TEST_F(MonitoringTest, StopDropsTicksHeldBack) {
    h.typeAccount("demo", "demo123");
    // Stop pressed from the tray while the first alert of the start is open, after a tick came.
    h.boxes.whileOpen([&](const ShownBox&) {
        h.dialog->session().fireTimer(1);
        h.dialog->OnBnClickedStop();
    });
    h.dialog->OnBnClickedStart();
    Settle(*h.dialog);
    // One more round of events gives a tick that was wrongly kept the chance to run before the
    // requests are counted.
    AppFixture::processEvents();
    EXPECT_EQ(h.requestsFor("/site/task/list.xml"), 1u);
    EXPECT_EQ(h.boxes.boxes().size(), 1u);  // the stopped start's other alert stays away
    EXPECT_TRUE(IsStopped(*h.dialog));
    EXPECT_EQ(h.requestsFor("/report.xml"), 0u);
}

// Each alert opens before its own task is added, both to the tree and to the session's list. The
// second task therefore finds 1 entry and the seventh finds 6.
TEST_F(MonitoringTest, AlertComesWhileEarlierTasksAreAlreadyInTheTree) {
    h.typeAccount("demo", "demo123");
    std::vector<std::size_t> itemsAtAlert;
    std::vector<std::size_t> listAtAlert;
    h.boxes.whileOpen([&](const ShownBox&) {
        itemsAtAlert.push_back(h.taskItems().size());
        listAtAlert.push_back(h.dialog->session().taskList().size());
    });
    h.dialog->OnBnClickedStart();
    Settle(*h.dialog);
    // 10002 is the second task, 10007 the seventh.
    EXPECT_THAT(itemsAtAlert, ElementsAre(1u, 6u));
    EXPECT_THAT(listAtAlert, ElementsAre(1u, 6u));
}

// The alerts come in document order, each while the tree holds exactly the tasks before its own
// task, in their order, and the session's list the same; a long list fills the tree over many
// turns of the event loop, a timer running between its slices and the tree only ever growing.
TEST(AlertOrderTest, AlertsComeInDocumentOrderWithTheTreeFilledUpToTheirTask) {
    struct Case {
        const char* what;
        int tasks;
        std::vector<int> failing;  // places in the list, from 0
    };
    // The short list fails in the middle. The long one fails at the first place, where the tree is
    // still empty, deep inside the list, and at the very last place.
    const std::vector<Case> cases = {
        {.what = "3 tasks", .tasks = 3, .failing = {1}},
        {.what = "50 000 tasks", .tasks = 50'000, .failing = {0, 20'000, 49'999}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        demo::DemoAccount account{.user = "demo", .password = "demo123"};
        // Places count from 0 but ids and names from 1, so place 20'000 is the task named "任务
        // 20001".
        for (int i = 0; i < c.tasks; ++i) {
            account.tasks.push_back({.id = std::to_string(i + 1),
                                     .name = "任务 " + std::to_string(i + 1),
                                     .failing = std::ranges::count(c.failing, i) > 0});
        }
        demo::DemoConfig config;
        config.accounts.push_back(account);
        config.reportRows = 1;
        AppFixture h(config);
        h.typeAccount("demo", "demo123");
        QTreeWidget& tree = *TaskTree(*h.dialog);
        // An empty tree has no item 0 and topLevelItem(0) would return null, so the size is then
        // given as 0.
        const auto itemCount = [&tree] {
            return tree.topLevelItemCount() > 0 ? tree.topLevelItem(0)->childCount() : 0;
        };
        // What could be seen at the moment a box opened. It is copied at once because the tree
        // goes on growing after the box closes.
        struct AtBox {
            std::string text;
            int items;
            std::string lastItem;
            std::size_t listed;
        };
        std::vector<AtBox> atBoxes;
        h.boxes.whileOpen([&](const ShownBox& box) {
            const int items = itemCount();
            atBoxes.push_back(
                {.text = box.text,
                 .items = items,
                 .lastItem = items > 0
                                 ? tree.topLevelItem(0)->child(items - 1)->text(0).toStdString()
                                 : std::string(),
                 .listed = h.dialog->session().taskList().size()});
        });
        std::vector<int> sampled;  // the tree's size whenever the timer came
        QTimer sampler;
        // A zero interval makes Qt fire the timer on the turns of the event loop, so it samples
        // the tree between the slices of the filling.
        sampler.setInterval(0);
        QObject::connect(&sampler, &QTimer::timeout, [&] { sampled.push_back(itemCount()); });
        sampler.start();

        h.dialog->OnBnClickedStart();
        // Waits just until the list has been read, not until everything settles, which would
        // include fetching a report for each of 50 000 tasks. Both phases are accepted because a
        // short list may already be past its reports when the condition is looked at.
        ASSERT_TRUE(WaitUntil([&] {
            return h.dialog->session().phase() == SessionPhase::RefreshingReports ||
                   h.dialog->session().phase() == SessionPhase::Monitoring;
        }));
        // The sampler stops and the size is read before Stop is pressed. Stop empties the tree,
        // and a late sample of 0 would break the check that the samples only grow.
        sampler.stop();
        const int itemsRead = itemCount();
        h.dialog->OnBnClickedStop();
        Settle(*h.dialog);

        // An assertion rather than an expectation, because the loop indexes atBoxes by the places
        // in the failing list.
        ASSERT_EQ(atBoxes.size(), c.failing.size());
        for (std::size_t k = 0; k < c.failing.size(); ++k) {
            const int place = c.failing[k];
            SCOPED_TRACE(place);
            EXPECT_EQ(atBoxes[k].text, FailureAlertText("任务 " + std::to_string(place + 1)));
            // For place 20'000 the tree holds 20 000 items and the last is "任务 20000", the task
            // just before the failing one. For place 0 there is no item and the text is empty.
            EXPECT_EQ(atBoxes[k].items, place);
            EXPECT_EQ(atBoxes[k].lastItem, place > 0 ? "任务 " + std::to_string(place) : "");
            EXPECT_EQ(atBoxes[k].listed, static_cast<std::size_t>(place));
        }
        EXPECT_EQ(itemsRead, c.tasks);
        // Equal neighbours are allowed, since several turns may pass without a new item; a smaller
        // value after a larger one is not.
        EXPECT_TRUE(std::ranges::is_sorted(sampled));
        if (c.tasks > 10'000) {
            // Seen part-way: the timer ran while the tree was filling.
            EXPECT_GT(std::ranges::count_if(sampled, [&](int n) { return n > 0 && n < c.tasks; }),
                      1);
        }
    }
}

// Has no SetUp, unlike MonitoringTest: the credential file must exist before OnInitDialog reads
// it, so each test prepares the folder first and then initialises the window itself.
class AutoLoginTest : public ::testing::Test {
protected:
    AppFixture h;
};

// Nobody presses Start here. Initialisation fills the fields from the file and goes through the
// same steps as a start by hand, alerts and 12 report requests included.
TEST_F(AutoLoginTest, RememberedAccountStartsMonitoringAtInitialisation) {
    ASSERT_TRUE(SaveAccount(kCredentialFile, "demo", "demo123"));
    h.dialog->OnInitDialog();
    Settle(*h.dialog);

    EXPECT_TRUE(IsMonitoring(*h.dialog));
    EXPECT_THAT(h.boxes.texts(), ElementsAre(kAlertFor10002, kAlertFor10007));
    EXPECT_EQ(h.taskItems().size(), 12u);
    EXPECT_EQ(h.requestsFor("/report.xml"), 12u);
    EXPECT_EQ(UserNameEdit(*h.dialog)->text(), "demo");
    EXPECT_EQ(PasswordEdit(*h.dialog)->text(), "demo123");
    EXPECT_TRUE(SessionTimer(h.dialog->session(), 1).isActive());
    EXPECT_TRUE(SessionTimer(h.dialog->session(), 2).isActive());
}

// A rejected automatic login differs from a rejected start by hand: no box appears and the window
// stays in the monitoring state, with a bare root. With no tasks listed there are no reports to
// request.
TEST_F(AutoLoginTest, RememberedAccountThatIsRejectedStaysQuietInMonitoringState) {
    ASSERT_TRUE(SaveAccount(kCredentialFile, "demo", "changed-since"));
    h.dialog->OnInitDialog();
    Settle(*h.dialog);

    EXPECT_THAT(h.boxes.texts(), IsEmpty());
    EXPECT_TRUE(IsMonitoring(*h.dialog));
    ASSERT_EQ(TaskTree(*h.dialog)->topLevelItemCount(), 1);
    EXPECT_THAT(h.taskItems(), IsEmpty());
    EXPECT_EQ(h.requestsFor("/report.xml"), 0u);
}

// The check for empty fields belongs to the Start button. A remembered name is enough for the
// automatic login, so one list request goes out even with an empty password.
TEST_F(AutoLoginTest, RememberedNameWithEmptyPasswordStillStarts) {
    ASSERT_TRUE(SaveAccount(kCredentialFile, "demo", ""));
    h.dialog->OnInitDialog();
    Settle(*h.dialog);
    EXPECT_EQ(h.requestsFor("/site/task/list.xml"), 1u);
    EXPECT_TRUE(IsMonitoring(*h.dialog));
}

// Both timers run from initialisation on, whether or not there is an account. Without one, a
// task-list tick sends nothing and adds no root to the tree.
TEST_F(AutoLoginTest, NoRememberedAccountMeansNoRequestAndIdleTicks) {
    h.dialog->OnInitDialog();
    Settle(*h.dialog);
    EXPECT_EQ(h.service.requestCount(), 0u);
    EXPECT_TRUE(IsStopped(*h.dialog));
    EXPECT_EQ(TaskTree(*h.dialog)->topLevelItemCount(), 0);
    EXPECT_TRUE(SessionTimer(h.dialog->session(), 1).isActive());
    EXPECT_TRUE(SessionTimer(h.dialog->session(), 2).isActive());

    h.dialog->session().fireTimer(1);  // five minutes later: still nothing to log in with
    EXPECT_EQ(h.service.requestCount(), 0u);
    EXPECT_EQ(TaskTree(*h.dialog)->topLevelItemCount(), 0);
}

}  // namespace
}  // namespace zarvo::test
