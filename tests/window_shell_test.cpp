// The main window's layout, its initialisation, the tray icon, hiding, the about box, the
// confirmed exit and the start-at-logon button, on real widgets.
#include "res/dialog_templates.h"
#include "settings/credential_store.h"
#include "tests/support/app_fixture.h"
#include "tests/support/scoped_env.h"
#include "tests/support/window_parts.h"
#include "ui/dialog_builder.h"
#include "views/about_dlg.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace zarvo::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The layout tests use a bare window without calling OnInitDialog, so they see just what
// construction produces: no account is loaded and no monitoring starts.
TEST(MainDialogLayout, EveryControlOfTheLayoutIsThereWithItsText) {
    CZarvoDlg dialog;
    const struct {
        int id;
        const char* text;
    } buttons[] = {{1005, "开始监控"},
                   {1006, "停止监控"},
                   {1007, "隐藏"},
                   {2, "退出"},
                   {1018, "设置成开机启动"}};
    for (const auto& button : buttons) {
        // The cast gives null both for a missing control and for one of another type, so the
        // assertion covers both and guards the text check.
        auto* widget = qobject_cast<QPushButton*>(ControlById(dialog, button.id));
        ASSERT_NE(widget, nullptr) << button.id;
        EXPECT_EQ(widget->text(), QString::fromUtf8(button.text));
    }
    EXPECT_EQ(RememberBox(dialog)->text(), "记住我的信息");
    EXPECT_EQ(PasswordEdit(dialog)->echoMode(), QLineEdit::Password);
    EXPECT_EQ(UserNameEdit(dialog)->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(dialog.windowTitle(), "Zarvo [作者：Quillfen]");
    EXPECT_FALSE(dialog.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(dialog.windowFlags() & Qt::WindowMaximizeButtonHint);
    auto* link = qobject_cast<QLabel*>(ControlById(dialog, 1017));
    ASSERT_NE(link, nullptr);
    EXPECT_TRUE(link->openExternalLinks());
    EXPECT_TRUE(link->text().contains("欢迎反馈："));
    EXPECT_TRUE(link->text().contains(res::kFeedbackUrl));
}

TEST(MainDialogLayout, TabOrderFollowsTheLayout) {
    CZarvoDlg dialog;
    // The controls beyond the original layout (the filter, 只看异常) follow its own.
    const std::vector<int> expected{1000, 1001, 1005, 1006, 1007, 2,   1015,
                                    1017, 1018, 1019, 1020, 1021, 1022};
    std::vector<int> order;
    QWidget* widget = ControlById(dialog, 1000);
    // Qt's focus chain is circular and runs through every widget of the window. Each round notes
    // the present control and then moves on to the next one that can take focus and carries a
    // controlId, skipping labels and the inner parts of views. After 13 rounds the two lists can
    // be compared.
    for (std::size_t i = 0; i < expected.size(); ++i) {
        order.push_back(widget->property("controlId").toInt());
        do {
            widget = widget->nextInFocusChain();
        } while (widget->focusPolicy() == Qt::NoFocus || !widget->property("controlId").isValid());
    }
    EXPECT_EQ(order, expected);
}

// Screen readers, and the scripts that drive the program, find the login fields by these names.
TEST(MainDialogLayout, LoginFieldsAreNamedByTheLabelsBeforeThem) {
    CZarvoDlg dialog;
    const struct {
        QLineEdit* field;
        const char* name;
    } fields[] = {{UserNameEdit(dialog), "用户名："}, {PasswordEdit(dialog), "密码："}};
    // The name is read through the accessibility interface, as a screen reader would do, not from
    // the widget's own property. It must match the visible label, including its full-width colon.
    for (const auto& [field, name] : fields) {
        const QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(field);
        ASSERT_NE(accessible, nullptr) << name;
        EXPECT_EQ(accessible->text(QAccessible::Name), QString::fromUtf8(name));
    }
}

TEST(MainDialogLayout, KeepsTheLayoutProportionsInDialogUnits) {
    CZarvoDlg dialog;
    const double ratio = static_cast<double>(dialog.width()) / dialog.height();
    // 334 / 207 is about 1.61, so ratios from roughly 1.51 to 1.71 pass. The slack is needed
    // because the pixel size depends on the font and on rounding.
    EXPECT_NEAR(ratio, 334.0 / 207.0, 0.1);
    for (const res::ControlTemplate& control : res::MainDialogTemplate().controls) {
        QWidget* widget = dialog.findChild<QWidget*>(control.objectName);
        ASSERT_NE(widget, nullptr) << control.objectName;
        // A widget's geometry is given in its parent's coordinates, so it can be compared with the
        // dialog's own rectangle directly. A control cut off at an edge fails.
        EXPECT_TRUE(dialog.rect().contains(widget->geometry())) << control.objectName;
    }
    // The tree sits left of the report list, both below the buttons.
    EXPECT_LT(TaskTree(dialog)->geometry().right(), ReportList(dialog)->geometry().left());
    EXPECT_GT(TaskTree(dialog)->geometry().top(), StartButton(dialog)->geometry().bottom());
}

TEST(MainDialogLayout, DataExchangeGoesBothWays) {
    CZarvoDlg dialog;
    UserNameEdit(dialog)->setText("用户");
    PasswordEdit(dialog)->setText("秘密 pw");
    // With true the fields are copied into the session, with false the session is copied into the
    // fields. The account set in between differs from the typed one and has no password, so the
    // second call must also empty a field that was filled.
    dialog.UpdateData(true);
    EXPECT_EQ(dialog.session().userName(), "用户");
    EXPECT_EQ(dialog.session().password(), "秘密 pw");
    dialog.session().setAccount("other", {});
    dialog.UpdateData(false);
    EXPECT_EQ(UserNameEdit(dialog)->text(), "other");
    EXPECT_TRUE(PasswordEdit(dialog)->text().isEmpty());
}

TEST(MainDialogLayout, ReportListIsAPlainViewUntilItsColumnsAreMade) {
    CZarvoDlg dialog;
    // isHidden() is used because this window is never shown: isVisible() would be false before and
    // after, whereas isHidden() tells whether the header itself was hidden.
    EXPECT_TRUE(ReportList(dialog)->horizontalHeader()->isHidden());
    ReportList(dialog)->showReportColumns();
    ASSERT_FALSE(ReportList(dialog)->horizontalHeader()->isHidden());
    auto* model = ReportList(dialog)->model();
    // The loop below reads arrays of five entries, so the column count is asserted first.
    ASSERT_EQ(model->columnCount(), 5);
    const char* headings[] = {"日期", "可用率", "平均", "最小", "最大"};
    const int widths[] = {75, 60, 50, 50, 60};
    for (int column = 0; column < 5; ++column) {
        EXPECT_EQ(model->headerData(column, Qt::Horizontal).toString(), headings[column]);
        EXPECT_EQ(ReportList(dialog)->columnWidth(column), widths[column]);
        const auto alignment =
            model->headerData(column, Qt::Horizontal, Qt::TextAlignmentRole).value<Qt::Alignment>();
        // Column 0, the date, must not be right-aligned; the four number columns must be. For
        // column 0 both sides are false, for columns 1 to 4 both are true.
        EXPECT_EQ(bool(alignment & Qt::AlignRight), column > 0) << column;
    }
    EXPECT_TRUE(ReportList(dialog)->showGrid());
    EXPECT_EQ(ReportList(dialog)->selectionBehavior(), QAbstractItemView::SelectRows);
}

class ShellTest : public ::testing::Test {
protected:
    AppFixture h;
};

// The stored flag says not to remember the account, yet the box must come up checked. The rest is
// the state of an idle window: Start enabled and the default button, Stop disabled, report columns
// made and the tray icon in place.
TEST_F(ShellTest, InitialisationLoadsTheAccountButAlwaysChecksTheBox) {
    std::ofstream(kCredentialFile) << "[UserInfo]\nFlag=0\n";  // no user name: no automatic start
    h.dialog->OnInitDialog();
    Settle(*h.dialog);
    EXPECT_TRUE(RememberBox(*h.dialog)->isChecked());
    EXPECT_TRUE(StartButton(*h.dialog)->isEnabled());
    EXPECT_FALSE(StopButton(*h.dialog)->isEnabled());
    EXPECT_TRUE(StartButton(*h.dialog)->isDefault());
    EXPECT_FALSE(ReportList(*h.dialog)->horizontalHeader()->isHidden());
    EXPECT_NE(TrayIcon(*h.dialog), nullptr);
    EXPECT_EQ(TrayIcon(*h.dialog)->toolTip(), "网站监视器 Zarvo [Quillfen]\n未开始监控");
    EXPECT_FALSE(h.dialog->windowIcon().isNull());
}

TEST_F(ShellTest, EnterInAnEditPressesStart) {
    h.dialog->OnInitDialog();
    Settle(*h.dialog);
    h.dialog->show();
    // The account is typed after initialisation has settled, so the single list request counted
    // below comes from the Enter key and not from an automatic start.
    h.typeAccount("demo", "demo123");
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(PasswordEdit(*h.dialog), &enter);
    Settle(*h.dialog);
    EXPECT_EQ(h.requestsFor("/site/task/list.xml"), 1u);
    EXPECT_FALSE(StartButton(*h.dialog)->isEnabled());
}

TEST_F(ShellTest, EveryWayOfClosingAsksFirstAndNoLeavesEverythingAsItWas) {
    h.dialog->OnInitDialog();
    Settle(*h.dialog);
    h.dialog->show();
    bool exited = false;
    QObject::connect(h.dialog.get(), &CZarvoDlg::exitConfirmed, [&] { exited = true; });
    // The answer holds for every box that follows, so the three attempts below are all refused.
    h.boxes.setAnswer(QMessageBox::No);

    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(h.dialog.get(), &escape);
    h.dialog->close();
    qobject_cast<QPushButton*>(ControlById(*h.dialog, 2))->click();

    // Three attempts must give exactly three boxes: none of the ways skips the question, and none
    // asks twice by passing through another.
    ASSERT_EQ(h.boxes.boxes().size(), 3u);
    for (const ShownBox& box : h.boxes.boxes()) {
        EXPECT_EQ(box.text, "确定退出吗?");
        EXPECT_EQ(box.caption, "请确认！");
        EXPECT_EQ(box.buttons, MessageBox::Buttons::YesNo);
        EXPECT_EQ(box.icon, MessageBox::Icon::Question);
    }
    EXPECT_FALSE(exited);
    EXPECT_TRUE(h.dialog->isVisible());
    EXPECT_NE(TrayIcon(*h.dialog), nullptr);
    // A refused exit must not have begun to shut down: the session's timer is still running, just
    // as the window and the tray icon are still there.
    EXPECT_TRUE(SessionTimer(h.dialog->session(), 1).isActive());
}

TEST_F(ShellTest, ConfirmedExitForgetsTheAccountOnlyWhenTheBoxIsUnchecked) {
    for (const bool checked : {true, false}) {
        SCOPED_TRACE(checked);
        // Each round needs a window of its own, because a confirmed exit removes the tray icon and
        // may delete the account file.
        AppFixture local;
        ASSERT_TRUE(SaveAccount(kCredentialFile, "someone", "pw"));
        local.service.stop();  // the automatic start may fail; only the exit matters here
        local.dialog->OnInitDialog();
        Settle(*local.dialog);
        // This has to come after OnInitDialog, which checks the box whatever the file says; set
        // earlier, the unchecked round would be lost.
        RememberBox(*local.dialog)->setChecked(checked);
        local.boxes.setAnswer(QMessageBox::Yes);
        bool exited = false;
        QObject::connect(local.dialog.get(), &CZarvoDlg::exitConfirmed,
                         [&](int code) { exited = code == 0; });

        local.dialog->OnBnClickedCancel();

        EXPECT_TRUE(exited);
        // The file exists afterwards exactly when the box was checked: true keeps it, false
        // deletes it.
        EXPECT_EQ(std::filesystem::exists(kCredentialFile), checked);
        EXPECT_EQ(TrayIcon(*local.dialog), nullptr);
    }
}

TEST_F(ShellTest, ConfirmedExitWithoutAnAccountFileIsNoError) {
    h.dialog->OnInitDialog();
    Settle(*h.dialog);
    // The unchecked box asks for the account file to be removed, but none was ever saved. The exit
    // must go through all the same.
    RememberBox(*h.dialog)->setChecked(false);
    h.boxes.setAnswer(QMessageBox::Yes);
    bool exited = false;
    QObject::connect(h.dialog.get(), &CZarvoDlg::exitConfirmed, [&] { exited = true; });
    h.dialog->OnBnClickedCancel();
    EXPECT_TRUE(exited);
}

TEST_F(ShellTest, LeftClickOnTheTrayIconShowsTheWindowOtherClicksDoNothing) {
    h.dialog->OnInitDialog();
    Settle(*h.dialog);
    const struct {
        QSystemTrayIcon::ActivationReason reason;
        bool shows;
    } cases[] = {{QSystemTrayIcon::Trigger, true},
                 {QSystemTrayIcon::DoubleClick, true},
                 {QSystemTrayIcon::Context, false},
                 {QSystemTrayIcon::MiddleClick, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        h.dialog->hide();
        // The handler is called directly because the test platform has no notification area to
        // click in. The window is hidden again before each case, so a visible window can only come
        // from that case's click.
        h.dialog->OnTrayNotify(c.reason);
        EXPECT_EQ(h.dialog->isVisible(), c.shows);
    }
    h.dialog->OnTrayNotify(QSystemTrayIcon::Trigger);  // already visible: stays visible
    EXPECT_TRUE(h.dialog->isVisible());
}

TEST_F(ShellTest, HideWithoutANotificationAreaMinimizesInstead) {
    // A precondition of the test: where a notification area exists, hiding could really hide the
    // window and the checks below would not apply.
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());  // the offscreen platform has none
    h.dialog->OnInitDialog();
    Settle(*h.dialog);
    h.dialog->show();
    h.dialog->OnBnClickedHide();
    // Qt counts a minimized window as visible, so both checks are needed to tell minimized from
    // hidden.
    EXPECT_TRUE(h.dialog->isVisible());
    EXPECT_TRUE(h.dialog->isMinimized());
    h.dialog->OnTrayNotify(QSystemTrayIcon::Trigger);  // shows, and a minimized window stays so
    EXPECT_TRUE(h.dialog->isVisible());
    EXPECT_TRUE(h.dialog->isMinimized());
}

TEST_F(ShellTest, FocusLeavesADisabledButtonForTheUserNameSoEnterCannotHide) {
    h.dialog->OnInitDialog();
    Settle(*h.dialog);
    h.dialog->show();
    // Without an active window no widget reports focus, and the assertion on hasFocus() below
    // would fail.
    QApplication::setActiveWindow(h.dialog.get());
    h.typeAccount("demo", "demo123");
    // The order matters: Stop is disabled until Start has been pressed, and a disabled button
    // cannot take focus. Each click disables the button that was clicked while it holds the focus.
    // Qt would then pass the focus along the tab order, where Stop (1006) is followed by Hide
    // (1007), and the next Enter would hide the window.
    for (QPushButton* button : {StartButton(*h.dialog), StopButton(*h.dialog)}) {
        SCOPED_TRACE(button->text().toStdString());
        button->setFocus();
        ASSERT_TRUE(button->hasFocus());
        button->click();
        // The window's focus child, which takes the keyboard whenever the window is active.
        EXPECT_EQ(h.dialog->focusWidget(), UserNameEdit(*h.dialog))
            << h.dialog->focusWidget()->objectName().toStdString();
        QApplication::setActiveWindow(h.dialog.get());
    }
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    // Monitoring was stopped in the second round, so Enter finds Start enabled again. Start being
    // disabled afterwards shows that the key pressed Start, while the two checks before it rule
    // out Hide.
    QApplication::sendEvent(UserNameEdit(*h.dialog), &enter);  // starts again, as Enter should
    EXPECT_TRUE(h.dialog->isVisible());
    EXPECT_FALSE(h.dialog->isMinimized());
    EXPECT_FALSE(StartButton(*h.dialog)->isEnabled());
}

TEST_F(ShellTest, AboutBoxOpensFreshFromTheContextMenu) {
    h.dialog->OnInitDialog();
    Settle(*h.dialog);
    h.dialog->show();
    auto* action = h.dialog->findChild<QAction*>("actionAbout");
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->text(), "关于 Zarvo(&A)...");
    EXPECT_EQ(h.dialog->contextMenuPolicy(), Qt::ActionsContextMenu);

    // The second round shows that closing the box does not use it up: the action must open a
    // working one again.
    for (int round = 0; round < 2; ++round) {
        // The texts are copied out while the box is open, since it need not exist any more once
        // trigger() returns.
        QString caption;
        QString version;
        bool modal = false;
        // Queued before the trigger, because that call does not return until the box is closed;
        // the click on its button at the end is what lets the test go on.
        QTimer::singleShot(0, [&] {
            auto* about = qobject_cast<CAboutDlg*>(QApplication::activeModalWidget());
            ASSERT_NE(about, nullptr);
            caption = about->windowTitle();
            version = about->findChild<QLabel*>("lblVersion")->text();
            modal = about->isModal();
            about->findChild<QPushButton*>("btnOk")->click();
        });
        action->trigger();
        EXPECT_EQ(caption, "关于 Zarvo");
        EXPECT_EQ(version, "Zarvo，Verssion 0.5 ");
        EXPECT_TRUE(modal);
    }
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// The variable belongs to the derived class, so it is set up after the base's fixture and put back
// before that fixture goes. Each test chooses the folder itself, as one of them needs a path that
// cannot be used.
class AutoRunTest : public ShellTest {
protected:
    ScopedEnv m_configHome{"XDG_CONFIG_HOME", std::nullopt};
};

TEST_F(AutoRunTest, WritesTheEntryForTheRunningProgramAndSaysSo) {
    const auto config = h.workDir.path() / "config";
    m_configHome.set(config.string());
    // Pressing the button twice must report success both times and leave a single entry: the
    // second press overwrites the first file, as the count at the end confirms.
    for (int click = 0; click < 2; ++click) {
        h.dialog->OnBnClickedAutoRun();
    }
    EXPECT_THAT(h.boxes.texts(), ElementsAre("开机自动启动设置成功", "开机自动启动设置成功"));
    EXPECT_EQ(h.boxes.boxes()[0].caption, "Zarvo");
    const auto entry = config / "autostart" / "ZVShortCut.desktop";
    const std::string content = ReadFile(entry);
    // The program's path is expected in quotation marks, so that a path with blanks stays one word
    // in the Exec line.
    EXPECT_NE(
        content.find("Exec=\"" + QCoreApplication::applicationFilePath().toStdString() + "\""),
        std::string::npos)
        << content;
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(config / "autostart"),
                            std::filesystem::directory_iterator()),
              1);
}

// The copy started at logon must find the same user.ini, so it starts where this one runs.
TEST_F(AutoRunTest, EntryStartsInTheWorkingDirectoryOfTheClick) {
    m_configHome.set((h.workDir.path() / "config").string());
    std::filesystem::create_directories("account folder");
    // The working directory belongs to the whole process, so it is moved just for the click and
    // set back in the last line, before the fixture and later tests depend on it.
    std::filesystem::current_path("account folder");
    h.dialog->OnBnClickedAutoRun();
    const std::string content =
        ReadFile(h.workDir.path() / "config" / "autostart" / "ZVShortCut.desktop");
    // The line breaks on both sides make this match a whole line. The folder's name has a blank,
    // which is written as it is here, without the quotation marks of the Exec line.
    EXPECT_NE(content.find("\nPath=" + (h.workDir.path() / "account folder").string() + "\n"),
              std::string::npos)
        << content;
    std::filesystem::current_path(h.workDir.path());
}

TEST_F(AutoRunTest, FolderThatCannotBeWrittenGivesTheFailureMessage) {
    // A regular file where a folder is needed makes creating anything beneath it fail for every
    // user, even one whom missing permissions would not stop.
    WriteFile("blocker", "a file where the configuration folder should be");
    m_configHome.set((h.workDir.path() / "blocker").string());
    h.dialog->OnBnClickedAutoRun();
    EXPECT_THAT(h.boxes.texts(), ElementsAre("添加失败，可能是权限问题！"));
}

}  // namespace
}  // namespace zarvo::test
