/*
 * A modal-style form for the application settings that can also try out the connection before
 * anything is saved. The constructor builds the fields and fills them from the given settings;
 * enteredSettings reads them back for both the trial and accept(). The trial runs on its own
 * thread and posts its result to the dialog's thread, where a running number tells a current
 * result from that of a stopped trial. accept() checks the address, saves, updates the logon entry
 * and emits settingsAccepted. Every way of closing goes through done() or the destructor, which
 * stop a running trial first.
 */
#include "views/settings_dlg.h"

#include "desktop/logon_start.h"
#include "monitor/connection_check.h"
#include "settings/autostart.h"
#include "ui/message_box.h"
#include "ui/translation.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace zarvo {

namespace {

// Only marked for translation here; the lookup happens where the text is shown, since a constant
// is set up before any translator is installed.
constexpr const char* kNoAccountText =
    QT_TRANSLATE_NOOP("SettingsDialog", "请先在主窗口填写监控宝的用户名和密码");

// Names a field for tests and for assistive technology alike.
template <typename Widget>
Widget* Named(Widget* widget, const char* objectName, const char* accessibleName) {
    // The accessible name comes in untranslated, marked with QT_TRANSLATE_NOOP by the caller, and
    // is translated here. Returning the widget in its own type lets it be created, named and
    // assigned in one expression.
    widget->setObjectName(QString::fromUtf8(objectName));
    widget->setAccessibleName(QCoreApplication::translate("SettingsDialog", accessibleName));
    return widget;
}

QSpinBox* NumberBox(int minimum, int maximum) {
    auto* box = new QSpinBox;
    // The box clamps what is set later: with a range of 5 to 60, a stored 2 is shown as 5 and is
    // saved as 5 on OK.
    box->setRange(minimum, maximum);
    return box;
}

}  // namespace

CSettingsDlg::CSettingsDlg(AppSettings settings, TrialAccount account,
                           std::filesystem::path settingsFile, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      settings_(std::move(settings)),
      account_(std::move(account)),
      settingsFile_(std::move(settingsFile)),
      autostartAtOpen_(IsAutostartRegistered()) {
    setObjectName(QStringLiteral("zarvoSettingsDialog"));
    setWindowTitle(QCoreApplication::translate("SettingsDialog", "设置"));
    // Must come before showSettings, which writes into the widgets created here.
    buildFields();
    showSettings(settings_);
    // The logon entry is read from the system and not from AppSettings, so showSettings does not
    // cover it. The state at opening is kept for applyAutostart to compare with.
    chkAutostart_->setChecked(autostartAtOpen_);
}

// The widgets are created without a parent. They become children of the dialog when the form is
// added to its top layout at the end, and are deleted with it.
void CSettingsDlg::buildFields() {
    editApiBase_ =
        Named(new QLineEdit, "editApiBase", QT_TRANSLATE_NOOP("SettingsDialog", "服务地址"));
    editApiBase_->setPlaceholderText(QStringLiteral("http://monitor.example:8080/api"));
    labelApiBaseError_ =
        Named(new QLabel, "labelApiBaseError", QT_TRANSLATE_NOOP("SettingsDialog", "服务地址错误"));
    labelApiBaseError_->setStyleSheet(QStringLiteral("color: #c00000;"));
    labelApiBaseError_->setWordWrap(true);
    // Takes up no room until checkApiBase finds a problem.
    labelApiBaseError_->hide();
    auto* apiBaseColumn = new QVBoxLayout;
    apiBaseColumn->addWidget(editApiBase_);
    apiBaseColumn->addWidget(labelApiBaseError_);

    comboAlertStyle_ =
        Named(new QComboBox, "comboAlertStyle", QT_TRANSLATE_NOOP("SettingsDialog", "提醒方式"));
    // Each entry carries its enum value as data. showSettings and enteredSettings go by that
    // value, so the entries can be reordered or translated without changing what is saved.
    comboAlertStyle_->addItem(QCoreApplication::translate("SettingsDialog", "弹窗"),
                              static_cast<int>(AlertStyle::Box));
    comboAlertStyle_->addItem(QCoreApplication::translate("SettingsDialog", "桌面通知"),
                              static_cast<int>(AlertStyle::Notification));
    comboAlertStyle_->addItem(QCoreApplication::translate("SettingsDialog", "两者"),
                              static_cast<int>(AlertStyle::Both));
    chkOnlyOnChange_ = Named(
        new QCheckBox(QCoreApplication::translate("SettingsDialog", "仅在状态变化时提醒(&O)")),
        "chkOnlyOnChange", QT_TRANSLATE_NOOP("SettingsDialog", "仅在状态变化时提醒"));
    spinTaskListMinutes_ =
        Named(NumberBox(kMinTaskListMinutes, kMaxRefreshMinutes), "spinTaskListMinutes",
              QT_TRANSLATE_NOOP("SettingsDialog", "任务列表刷新间隔（分钟）"));
    spinReportsMinutes_ =
        Named(NumberBox(kMinReportsMinutes, kMaxRefreshMinutes), "spinReportsMinutes",
              QT_TRANSLATE_NOOP("SettingsDialog", "报告刷新间隔（分钟）"));
    spinTimeoutSeconds_ =
        Named(NumberBox(kMinTimeoutSeconds, kMaxTimeoutSeconds), "spinTimeoutSeconds",
              QT_TRANSLATE_NOOP("SettingsDialog", "超时（秒）"));
    spinHistoryDays_ = Named(NumberBox(kMinHistoryDays, kMaxHistoryDays), "spinHistoryDays",
                             QT_TRANSLATE_NOOP("SettingsDialog", "事件保留天数"));
    chkAutostart_ =
        Named(new QCheckBox(QCoreApplication::translate("SettingsDialog", "开机自动启动(&A)")),
              "chkAutostart", QT_TRANSLATE_NOOP("SettingsDialog", "开机自动启动"));
    chkKeyring_ = Named(
        new QCheckBox(QCoreApplication::translate("SettingsDialog", "在系统密钥环中保存密码")),
        "chkKeyring", QT_TRANSLATE_NOOP("SettingsDialog", "在系统密钥环中保存密码"));

    btnTestConnection_ =
        Named(new QPushButton(QCoreApplication::translate("SettingsDialog", "测试连接(&T)")),
              "btnTestConnection", QT_TRANSLATE_NOOP("SettingsDialog", "测试连接"));
    // Push buttons in a dialog are auto-default, so Enter would start a trial while this one has
    // the focus. Without that, Enter goes to the OK button.
    btnTestConnection_->setAutoDefault(false);
    labelConnectionResult_ =
        Named(new QLabel, "labelConnectionResult", QT_TRANSLATE_NOOP("SettingsDialog", "连接结果"));
    labelConnectionResult_->setWordWrap(true);
    auto* connectionRow = new QHBoxLayout;
    connectionRow->addWidget(btnTestConnection_);
    connectionRow->addWidget(labelConnectionResult_, 1);
    connect(btnTestConnection_, &QPushButton::clicked, this, &CSettingsDlg::testConnection);

    auto* form = new QFormLayout;
    form->addRow(QCoreApplication::translate("SettingsDialog", "服务地址(&S):"), apiBaseColumn);
    form->addRow(QCoreApplication::translate("SettingsDialog", "提醒方式(&M):"), comboAlertStyle_);
    form->addRow(QString(), chkOnlyOnChange_);
    form->addRow(QCoreApplication::translate("SettingsDialog", "任务列表刷新间隔（分钟）(&L):"),
                 spinTaskListMinutes_);
    form->addRow(QCoreApplication::translate("SettingsDialog", "报告刷新间隔（分钟）(&R):"),
                 spinReportsMinutes_);
    form->addRow(QCoreApplication::translate("SettingsDialog", "超时（秒）(&I):"),
                 spinTimeoutSeconds_);
    form->addRow(QCoreApplication::translate("SettingsDialog", "事件保留天数(&D):"),
                 spinHistoryDays_);
    form->addRow(QString(), chkAutostart_);
    form->addRow(QString(), chkKeyring_);
    form->addRow(connectionRow);
    // The labels' mnemonics lead to their fields.
    if (auto* label = qobject_cast<QLabel*>(form->labelForField(apiBaseColumn))) {
        label->setBuddy(editApiBase_);
    }

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    ok->setText(QCoreApplication::translate("SettingsDialog", "确定"));
    ok->setObjectName(QStringLiteral("btnOk"));
    ok->setDefault(true);
    QPushButton* cancel = buttons->button(QDialogButtonBox::Cancel);
    cancel->setText(QCoreApplication::translate("SettingsDialog", "取消"));
    cancel->setObjectName(QStringLiteral("btnCancel"));
    // Connected to this class's accept(), which can refuse to close, and not straight to closing
    // the dialog.
    connect(buttons, &QDialogButtonBox::accepted, this, &CSettingsDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CSettingsDlg::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    setMinimumWidth(460);
}

void CSettingsDlg::showSettings(const AppSettings& settings) {
    editApiBase_->setText(QString::fromStdString(settings.apiBase));
    // The entry is found by its enum value, not by its position in the list.
    comboAlertStyle_->setCurrentIndex(
        comboAlertStyle_->findData(static_cast<int>(settings.alertStyle)));
    chkOnlyOnChange_->setChecked(settings.alertOnlyOnChange);
    spinTaskListMinutes_->setValue(settings.taskListMinutes);
    spinReportsMinutes_->setValue(settings.reportsMinutes);
    spinTimeoutSeconds_->setValue(settings.timeoutSeconds);
    spinHistoryDays_->setValue(settings.historyDays);
    chkKeyring_->setChecked(settings.passwordStore == PasswordStore::Keyring);
}

// The settings in force with what the dialog shows put in; what it does not show (the scramble
// key) stays as it is.
AppSettings CSettingsDlg::enteredSettings() const {
    AppSettings settings = settings_;
    // Trims the text as checkApiBase does before testing it, so blanks around a pasted address do
    // not matter in either place.
    settings.apiBase = TrimApiBase(editApiBase_->text().trimmed().toStdString());
    settings.alertStyle = static_cast<AlertStyle>(comboAlertStyle_->currentData().toInt());
    settings.alertOnlyOnChange = chkOnlyOnChange_->isChecked();
    settings.taskListMinutes = spinTaskListMinutes_->value();
    settings.reportsMinutes = spinReportsMinutes_->value();
    settings.timeoutSeconds = spinTimeoutSeconds_->value();
    settings.historyDays = spinHistoryDays_->value();
    settings.passwordStore =
        chkKeyring_->isChecked() ? PasswordStore::Keyring : PasswordStore::File;
    return settings;
}

// Shows what is wrong with the address beside it, or clears that.
bool CSettingsDlg::checkApiBase() {
    // An empty result means that the address is fine. Otherwise it is the untranslated message,
    // which also serves as the key for its translation below.
    const std::string problem = ApiBaseProblem(editApiBase_->text().trimmed().toStdString());
    labelApiBaseError_->setText(Translated("ApiBaseProblem", problem));
    labelApiBaseError_->setVisible(!problem.empty());
    // A screen reader announces the problem together with the field; an empty text removes an
    // earlier one.
    editApiBase_->setAccessibleDescription(Translated("ApiBaseProblem", problem));
    if (!problem.empty()) {
        // The faulty address is selected so that typing replaces it.
        editApiBase_->setFocus();
        editApiBase_->selectAll();
    }
    return problem.empty();
}

// Tries the values now in the dialog, unsaved ones included, with the account the dialog was
// given. All checks come before the cursor and the button are changed, so the early returns have
// nothing to undo.
void CSettingsDlg::testConnection() {
    if (isTestingConnection()) {
        return;
    }
    if (!checkApiBase()) {
        // The result of an earlier trial would otherwise remain beside an address it does not
        // belong to.
        labelConnectionResult_->clear();
        return;
    }
    const std::string& userName = account_.userName;
    const std::string& password = account_.password;
    if (userName.empty() || password.empty()) {
        labelConnectionResult_->setText(
            QCoreApplication::translate("SettingsDialog", kNoAccountText));
        return;
    }
    labelConnectionResult_->setText(QCoreApplication::translate("SettingsDialog", "正在连接…"));
    // Override cursors form a stack: this one is taken off in endConnectionCheck, which must run
    // exactly once for each trial.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    btnTestConnection_->setEnabled(false);  // one trial at a time; the window answers meanwhile
    // Read here because widgets may only be used on the dialog's thread. The new thread gets
    // copies of the address, timeout, user name and password, although the last two are references
    // in this function.
    const AppSettings settings = enteredSettings();
    const int checkId = ++connectionCheckId_;
    connectionCheck_ = std::jthread([this, checkId, apiBase = settings.apiBase,
                                     timeoutMs = settings.timeoutMs(), userName,
                                     password](std::stop_token stop) {
        ConnectionCheck check = CheckConnection(apiBase, userName, password,
                                                {.totalTimeoutMs = timeoutMs, .stop = stop});
        // A stopped trial has no result worth showing. The stop can still come just after this
        // test, which is why connectionChecked compares the number as well.
        if (stop.stop_requested()) {
            return;
        }
        // Posted to the dialog's thread; a dialog destroyed meanwhile drops it, as Qt drops the
        // events posted to an object that goes.
        QMetaObject::invokeMethod(
            this, [this, checkId, check = std::move(check)] { connectionChecked(checkId, check); },
            Qt::QueuedConnection);
    });
}

void CSettingsDlg::connectionChecked(int checkId, const ConnectionCheck& check) {
    // Example: trial 3 has posted its result when stopConnectionCheck raises the number to 4. The
    // queued call still arrives with 3 and is ignored, even if a new trial with number 5 is
    // running by then.
    if (checkId != connectionCheckId_ || !isTestingConnection()) {
        return;  // a trial that was stopped
    }
    // Posting the result was the last thing the thread did, so joining it here hardly holds up the
    // window.
    endConnectionCheck();
    labelConnectionResult_->setText(Translated(DescribeConnectionCheck(check)));
}

// Asks the trial connection to stop, which ends its transfer at once, and waits for its thread.
void CSettingsDlg::stopConnectionCheck() {
    if (!isTestingConnection()) {
        return;
    }
    // Raised first, so that a result already waiting in the event queue no longer matches.
    ++connectionCheckId_;
    connectionCheck_.request_stop();
    endConnectionCheck();
    // Removes the text saying that the connection is being made, as no result will replace it.
    labelConnectionResult_->clear();
}

// The common end of finished and stopped trials. It may be called only while one is running:
// joining a thread that was not started throws, and the cursor taken off would be someone else's.
void CSettingsDlg::endConnectionCheck() {
    connectionCheck_.join();
    btnTestConnection_->setEnabled(true);
    QApplication::restoreOverrideCursor();
}

CSettingsDlg::~CSettingsDlg() {
    // For a dialog destroyed without done(). The thread member would stop and join by itself, but
    // the wait cursor would stay on for the whole application. The child widgets used here still
    // exist, as the base class deletes them later.
    stopConnectionCheck();
}

// QDialog's accept() and reject() both end here, and closing the window rejects, so one call
// covers OK, Cancel and the close button.
void CSettingsDlg::done(int result) {
    stopConnectionCheck();
    QDialog::done(result);
}

void CSettingsDlg::accept() {
    // The dialog stays open, with the message beside the address, until the address is accepted.
    if (!checkApiBase()) {
        return;
    }
    const AppSettings settings = enteredSettings();
    if (!SaveAppSettings(settingsFile_, settings)) {
        // Still used for this run: the user asked for these settings.
        MessageBox::show(
            this, {.text = QCoreApplication::translate(
                               "SettingsDialog", "无法保存设置文件 %1，设置仅在本次运行中有效")
                               .arg(QString::fromStdString(settingsFile_.string()))});
    }
    // Runs whether or not the file could be saved, since the logon entry is kept apart from it.
    applyAutostart();
    // Emitted before the dialog closes, with the same values that went to the file.
    emit settingsAccepted(settings);
    QDialog::accept();
}

// Registers the running program to start at logon, or removes the entry, when the check box was
// changed.
void CSettingsDlg::applyAutostart() {
    const bool wanted = chkAutostart_->isChecked();
    // Only a change by the user touches the system. An entry there at opening and a box left
    // ticked means no call at all; ticked to unticked removes the entry, unticked to ticked adds
    // it.
    if (wanted == autostartAtOpen_) {
        return;
    }
    if (!wanted) {
        if (!UnregisterAutostart()) {
            MessageBox::show(this, {.text = QCoreApplication::translate("SettingsDialog",
                                                                        "无法删除开机启动项")});
        }
        return;
    }
    // A failure is only reported, as with removal above: accept() goes on and the other settings
    // still take effect.
    if (!RegisterAtLogon()) {
        MessageBox::show(this, {.text = QCoreApplication::translate("SettingsDialog",
                                                                    "添加失败，可能是权限问题！")});
    }
}

}  // namespace zarvo
