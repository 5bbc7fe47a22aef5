#include "views/settings_dlg.h"

#include "desktop/logon_start.h"
#include "monitor/connection_check.h"
#include "settings/autostart.h"
#include "sound/alert_sounds.h"
#include "sound/canberra_player.h"
#include "ui/clear_password_note.h"
#include "ui/message_box.h"
#include "ui/plain_text.h"
#include "ui/theme.h"
#include "ui/translation.h"
#include "views/account_dlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

namespace zarvo {

namespace {

constexpr const char* kNoAccountText =
    QT_TRANSLATE_NOOP("SettingsDialog", "请先在主窗口填写监控宝的用户名和密码");

// Names a field for tests and for assistive technology alike.
template <typename Widget>
Widget* Named(Widget* widget, const char* objectName, const char* accessibleName) {
    widget->setObjectName(QString::fromUtf8(objectName));
    widget->setAccessibleName(QCoreApplication::translate("SettingsDialog", accessibleName));
    return widget;
}

QSpinBox* NumberBox(int minimum, int maximum) {
    auto* box = new QSpinBox;
    box->setRange(minimum, maximum);
    return box;
}

}  // namespace

CSettingsDlg::CSettingsDlg(AppSettings settings, TrialAccount account,
                           std::filesystem::path settingsFile, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      m_settings(std::move(settings)),
      m_account(std::move(account)),
      m_settingsFile(std::move(settingsFile)),
      m_autostartAtOpen(IsAutostartRegistered()) {
    setObjectName(QStringLiteral("zarvoSettingsDialog"));
    setWindowTitle(QCoreApplication::translate("SettingsDialog", "设置"));
    buildFields();
    showSettings(m_settings);
    m_chkAutostart->setChecked(m_autostartAtOpen);
}

void CSettingsDlg::buildFields() {
    m_editApiBase =
        Named(new QLineEdit, "editApiBase", QT_TRANSLATE_NOOP("SettingsDialog", "服务地址"));
    m_editApiBase->setPlaceholderText(QStringLiteral("http://monitor.example:8080/api"));
    m_labelApiBaseError = Named(PlainLabel(new QLabel), "labelApiBaseError",
                                QT_TRANSLATE_NOOP("SettingsDialog", "服务地址错误"));
    ShowAsError(*m_labelApiBaseError);
    m_labelApiBaseError->setWordWrap(true);
    m_labelApiBaseError->hide();
    auto* apiBaseColumn = new QVBoxLayout;
    apiBaseColumn->addWidget(m_editApiBase);
    apiBaseColumn->addWidget(m_labelApiBaseError);
    apiBaseColumn->addWidget(ClearPasswordNote(*m_editApiBase, "labelApiBaseClearPassword"));

    m_comboAlertStyle =
        Named(new QComboBox, "comboAlertStyle", QT_TRANSLATE_NOOP("SettingsDialog", "提醒方式"));
    m_comboAlertStyle->addItem(QCoreApplication::translate("SettingsDialog", "弹窗"),
                               static_cast<int>(AlertStyle::Box));
    m_comboAlertStyle->addItem(QCoreApplication::translate("SettingsDialog", "桌面通知"),
                               static_cast<int>(AlertStyle::Notification));
    m_comboAlertStyle->addItem(QCoreApplication::translate("SettingsDialog", "两者"),
                               static_cast<int>(AlertStyle::Both));
    m_chkOnlyOnChange = Named(
        new QCheckBox(QCoreApplication::translate("SettingsDialog", "仅在状态变化时提醒(&O)")),
        "chkOnlyOnChange", QT_TRANSLATE_NOOP("SettingsDialog", "仅在状态变化时提醒"));
    m_chkSound =
        Named(new QCheckBox(QCoreApplication::translate("SettingsDialog", "提醒时播放声音(&U)")),
              "chkSound", QT_TRANSLATE_NOOP("SettingsDialog", "提醒时播放声音"));
    m_editSoundFile =
        Named(new QLineEdit, "editSoundFile", QT_TRANSLATE_NOOP("SettingsDialog", "声音文件"));
    m_editSoundFile->setPlaceholderText(
        QCoreApplication::translate("SettingsDialog", "系统声音主题的提示音"));
    m_btnPreviewSound =
        Named(new QPushButton(QCoreApplication::translate("SettingsDialog", "试听")),
              "btnPreviewSound", QT_TRANSLATE_NOOP("SettingsDialog", "试听"));
    m_btnPreviewSound->setAutoDefault(false);
    connect(m_btnPreviewSound, &QPushButton::clicked, this, &CSettingsDlg::previewSound);
    auto* soundRow = new QHBoxLayout;
    soundRow->addWidget(m_editSoundFile, 1);
    soundRow->addWidget(m_btnPreviewSound);
    m_spinRepeatSound = Named(NumberBox(0, kMaxRepeatSoundMinutes), "spinRepeatSound",
                              QT_TRANSLATE_NOOP("SettingsDialog", "重复声音间隔（分钟）"));
    m_spinRepeatSound->setSpecialValueText(QCoreApplication::translate("SettingsDialog", "不重复"));
    m_spinTaskListMinutes =
        Named(NumberBox(kMinTaskListMinutes, kMaxRefreshMinutes), "spinTaskListMinutes",
              QT_TRANSLATE_NOOP("SettingsDialog", "任务列表刷新间隔（分钟）"));
    m_spinReportsMinutes =
        Named(NumberBox(kMinReportsMinutes, kMaxRefreshMinutes), "spinReportsMinutes",
              QT_TRANSLATE_NOOP("SettingsDialog", "报告刷新间隔（分钟）"));
    m_spinTimeoutSeconds =
        Named(NumberBox(kMinTimeoutSeconds, kMaxTimeoutSeconds), "spinTimeoutSeconds",
              QT_TRANSLATE_NOOP("SettingsDialog", "超时（秒）"));
    m_spinHistoryDays = Named(NumberBox(kMinHistoryDays, kMaxHistoryDays), "spinHistoryDays",
                              QT_TRANSLATE_NOOP("SettingsDialog", "事件保留天数"));
    m_chkAutostart =
        Named(new QCheckBox(QCoreApplication::translate("SettingsDialog", "开机自动启动(&A)")),
              "chkAutostart", QT_TRANSLATE_NOOP("SettingsDialog", "开机自动启动"));
    m_chkKeyring = Named(
        new QCheckBox(QCoreApplication::translate("SettingsDialog", "在系统密钥环中保存密码")),
        "chkKeyring", QT_TRANSLATE_NOOP("SettingsDialog", "在系统密钥环中保存密码"));

    m_btnTestConnection =
        Named(new QPushButton(QCoreApplication::translate("SettingsDialog", "测试连接(&T)")),
              "btnTestConnection", QT_TRANSLATE_NOOP("SettingsDialog", "测试连接"));
    m_btnTestConnection->setAutoDefault(false);
    m_labelConnectionResult = Named(PlainLabel(new QLabel), "labelConnectionResult",
                                    QT_TRANSLATE_NOOP("SettingsDialog", "连接结果"));
    m_labelConnectionResult->setWordWrap(true);
    auto* connectionRow = new QHBoxLayout;
    connectionRow->addWidget(m_btnTestConnection);
    connectionRow->addWidget(m_labelConnectionResult, 1);
    connect(m_btnTestConnection, &QPushButton::clicked, this, &CSettingsDlg::testConnection);

    auto* form = new QFormLayout;
    form->addRow(QCoreApplication::translate("SettingsDialog", "服务地址(&S):"), apiBaseColumn);
    form->addRow(QCoreApplication::translate("SettingsDialog", "提醒方式(&M):"), m_comboAlertStyle);
    form->addRow(QString(), m_chkOnlyOnChange);
    form->addRow(QString(), m_chkSound);
    form->addRow(QCoreApplication::translate("SettingsDialog", "声音文件(&F):"), soundRow);
    form->addRow(QCoreApplication::translate("SettingsDialog", "重复声音间隔（分钟）(&P):"),
                 m_spinRepeatSound);
    form->addRow(QCoreApplication::translate("SettingsDialog", "任务列表刷新间隔（分钟）(&L):"),
                 m_spinTaskListMinutes);
    form->addRow(QCoreApplication::translate("SettingsDialog", "报告刷新间隔（分钟）(&R):"),
                 m_spinReportsMinutes);
    form->addRow(QCoreApplication::translate("SettingsDialog", "超时（秒）(&I):"),
                 m_spinTimeoutSeconds);
    form->addRow(QCoreApplication::translate("SettingsDialog", "事件保留天数(&D):"),
                 m_spinHistoryDays);
    form->addRow(QString(), m_chkAutostart);
    form->addRow(QString(), m_chkKeyring);
    buildAccountList(form);
    form->addRow(connectionRow);
    // The labels' mnemonics lead to their fields.
    if (auto* label = qobject_cast<QLabel*>(form->labelForField(apiBaseColumn))) {
        label->setBuddy(m_editApiBase);
    }
    if (auto* label = qobject_cast<QLabel*>(form->labelForField(soundRow))) {
        label->setBuddy(m_editSoundFile);
    }

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    ok->setText(QCoreApplication::translate("SettingsDialog", "确定"));
    ok->setObjectName(QStringLiteral("btnOk"));
    ok->setDefault(true);
    QPushButton* cancel = buttons->button(QDialogButtonBox::Cancel);
    cancel->setText(QCoreApplication::translate("SettingsDialog", "取消"));
    cancel->setObjectName(QStringLiteral("btnCancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &CSettingsDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CSettingsDlg::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    setMinimumWidth(460);
}

void CSettingsDlg::showSettings(const AppSettings& settings) {
    m_editApiBase->setText(QString::fromStdString(settings.apiBase));
    m_comboAlertStyle->setCurrentIndex(
        m_comboAlertStyle->findData(static_cast<int>(settings.alertStyle)));
    m_chkOnlyOnChange->setChecked(settings.alertOnlyOnChange);
    m_chkSound->setChecked(settings.sound);
    m_editSoundFile->setText(QString::fromStdString(settings.soundFile));
    m_spinRepeatSound->setValue(settings.repeatSoundMinutes);
    m_spinTaskListMinutes->setValue(settings.taskListMinutes);
    m_spinReportsMinutes->setValue(settings.reportsMinutes);
    m_spinTimeoutSeconds->setValue(settings.timeoutSeconds);
    m_spinHistoryDays->setValue(settings.historyDays);
    m_chkKeyring->setChecked(settings.passwordStore == PasswordStore::Keyring);
    m_accounts = settings.accounts;
    showAccounts(m_accounts.empty() ? -1 : 0);
}

// The settings in force with what the dialog shows put in; what it does not show (the scramble
// key) stays as it is.
AppSettings CSettingsDlg::enteredSettings() const {
    AppSettings settings = m_settings;
    settings.apiBase = TrimApiBase(m_editApiBase->text().trimmed().toStdString());
    settings.alertStyle = static_cast<AlertStyle>(m_comboAlertStyle->currentData().toInt());
    settings.alertOnlyOnChange = m_chkOnlyOnChange->isChecked();
    settings.sound = m_chkSound->isChecked();
    settings.soundFile = m_editSoundFile->text().trimmed().toStdString();
    settings.repeatSoundMinutes = m_spinRepeatSound->value();
    settings.taskListMinutes = m_spinTaskListMinutes->value();
    settings.reportsMinutes = m_spinReportsMinutes->value();
    settings.timeoutSeconds = m_spinTimeoutSeconds->value();
    settings.historyDays = m_spinHistoryDays->value();
    settings.passwordStore =
        m_chkKeyring->isChecked() ? PasswordStore::Keyring : PasswordStore::File;
    settings.accounts = m_accounts;
    return settings;
}

// Plays whether or not sound is checked: the user hears what checking it would give.
void CSettingsDlg::previewSound() {
    if (!m_player) {
        m_ownPlayer = std::make_unique<DeferredPlayer>();
        m_player = m_ownPlayer.get();
    }
    m_player->play(
        AlertSounds::SoundOf(SoundEvent::Failure, m_editSoundFile->text().trimmed().toStdString()));
}

void CSettingsDlg::buildAccountList(QFormLayout* form) {
    m_listAccounts =
        Named(new QListWidget, "listAccounts", QT_TRANSLATE_NOOP("SettingsDialog", "其他账号"));
    m_listAccounts->setMaximumHeight(110);
    m_btnAddAccount =
        Named(new QPushButton(QCoreApplication::translate("SettingsDialog", "添加账号…")),
              "btnAddAccount", QT_TRANSLATE_NOOP("SettingsDialog", "添加账号"));
    m_btnEditAccount =
        Named(new QPushButton(QCoreApplication::translate("SettingsDialog", "编辑账号…")),
              "btnEditAccount", QT_TRANSLATE_NOOP("SettingsDialog", "编辑账号"));
    m_btnDeleteAccount =
        Named(new QPushButton(QCoreApplication::translate("SettingsDialog", "删除账号")),
              "btnDeleteAccount", QT_TRANSLATE_NOOP("SettingsDialog", "删除账号"));
    auto* buttonColumn = new QVBoxLayout;
    for (QPushButton* button : {m_btnAddAccount, m_btnEditAccount, m_btnDeleteAccount}) {
        button->setAutoDefault(false);
        buttonColumn->addWidget(button);
    }
    buttonColumn->addStretch();
    auto* row = new QHBoxLayout;
    row->addWidget(m_listAccounts, 1);
    row->addLayout(buttonColumn);
    auto* label = new QLabel(QCoreApplication::translate("SettingsDialog", "其他账号(&C):"));
    label->setBuddy(m_listAccounts);
    form->addRow(label, row);
    connect(m_btnAddAccount, &QPushButton::clicked, this, &CSettingsDlg::addAccount);
    connect(m_btnEditAccount, &QPushButton::clicked, this, &CSettingsDlg::editAccount);
    connect(m_btnDeleteAccount, &QPushButton::clicked, this, &CSettingsDlg::deleteAccount);
    connect(m_listAccounts, &QListWidget::currentRowChanged, this,
            &CSettingsDlg::updateAccountButtons);
    connect(m_listAccounts, &QListWidget::itemActivated, this, &CSettingsDlg::editAccount);
}

// One line per account: the user name, its own address when it has one, and whether it is off.
void CSettingsDlg::showAccounts(int selected) {
    m_listAccounts->clear();
    for (const FurtherAccount& account : m_accounts) {
        QString text = QString::fromStdString(account.userName);
        if (!account.apiBase.empty()) {
            text = QCoreApplication::translate("SettingsDialog", "%1（%2）")
                       .arg(text, QString::fromStdString(account.apiBase));
        }
        if (!account.enabled) {
            text = QCoreApplication::translate("SettingsDialog", "%1 — 未启用").arg(text);
        }
        m_listAccounts->addItem(text);
    }
    m_listAccounts->setCurrentRow(selected);
    updateAccountButtons();
}

// No more accounts can be added than are monitored.
void CSettingsDlg::updateAccountButtons() {
    const bool chosen = m_listAccounts->currentRow() >= 0;
    m_btnEditAccount->setEnabled(chosen);
    m_btnDeleteAccount->setEnabled(chosen);
    const bool full = m_accounts.size() >= static_cast<std::size_t>(kMaxFurtherAccounts);
    m_btnAddAccount->setEnabled(!full);
    m_btnAddAccount->setToolTip(
        full ? QCoreApplication::translate("SettingsDialog", "最多可监控 %1 个其他账号")
                   .arg(kMaxFurtherAccounts)
             : QString());
}

// Whether `account` is already in the list other than at `edited`, or is the main account as
// typed in the main window: the same user name at the same address, an empty one standing for
// the main account's.
bool CSettingsDlg::isListed(const FurtherAccount& account,
                            std::optional<std::size_t> edited) const {
    const AppSettings entered = enteredSettings();
    const auto sameAs = [&](const std::string& userName, const std::string& apiBase) {
        return account.userName == userName &&
               TrimApiBase(EffectiveApiBase(entered, account)) == TrimApiBase(apiBase);
    };
    for (std::size_t at = 0; at < m_accounts.size(); ++at) {
        if (at != edited &&
            sameAs(m_accounts[at].userName, EffectiveApiBase(entered, m_accounts[at]))) {
            return true;
        }
    }
    return sameAs(m_account.userName, entered.apiBase);
}

void CSettingsDlg::addAccount() {
    openAccountDialog(std::nullopt);
}

void CSettingsDlg::editAccount() {
    const int row = m_listAccounts->currentRow();
    if (row >= 0) {
        openAccountDialog(static_cast<std::size_t>(row));
    }
}

void CSettingsDlg::openAccountDialog(std::optional<std::size_t> edited) {
    const FurtherAccount* account = edited ? &m_accounts[*edited] : nullptr;
    auto* dialog = new CAccountDlg(
        account, [this, edited](const FurtherAccount& a) { return isListed(a, edited); }, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    if (account) {
        // The password typed here before, or the one stored, once it comes.
        const auto typed = std::find_if(
            m_accountChanges.passwords.begin(), m_accountChanges.passwords.end(),
            [account](const EnteredPassword& e) { return IsSameAccount(e.account, *account); });
        if (typed != m_accountChanges.passwords.end()) {
            dialog->offerPassword(typed->password);
        } else {
            FetchAccountPassword(m_settings, *account, dialog,
                                 [dialog](std::optional<std::string> password) {
                                     if (password) {
                                         dialog->offerPassword(*password);
                                     }
                                 });
        }
    }
    // The account dialog is modal to this one: the list stays as it is while it is open.
    connect(dialog, &QDialog::accepted, this, [this, dialog, edited] {
        accountEntered(edited, dialog->account(), dialog->password(), dialog->passwordTyped());
    });
    dialog->open();
}

void CSettingsDlg::accountEntered(std::optional<std::size_t> edited, const FurtherAccount& account,
                                  const std::string& password, bool typed) {
    auto& passwords = m_accountChanges.passwords;
    if (edited) {
        const FurtherAccount before = m_accounts[*edited];
        m_accounts[*edited] = account;
        // The password shown as it was offered is no password typed: it stays where it is kept
        // (and moves from there only as the settings move it).
        const auto entered = std::find_if(
            passwords.begin(), passwords.end(),
            [&](const EnteredPassword& e) { return IsSameAccount(e.account, before); });
        if (!typed && IsSameAccount(before, account)) {
            if (entered != passwords.end()) {
                entered->account = account;
            }
            showAccounts(static_cast<int>(*edited));
            return;
        }
        std::erase_if(passwords,
                      [&](const EnteredPassword& e) { return IsSameAccount(e.account, before); });
    } else {
        m_accounts.push_back(account);
    }
    passwords.push_back({.account = account, .password = password});
    showAccounts(edited ? static_cast<int>(*edited) : static_cast<int>(m_accounts.size()) - 1);
}

void CSettingsDlg::deleteAccount() {
    const int row = m_listAccounts->currentRow();
    if (row < 0) {
        return;
    }
    const FurtherAccount account = m_accounts[static_cast<std::size_t>(row)];
    const MessageBox::Answer answer = MessageBox::show(
        this, {.text = QCoreApplication::translate("SettingsDialog", "删除账号 %1 及其下载的数据？")
                           .arg(QString::fromStdString(account.userName)),
               .buttons = MessageBox::Buttons::YesNo,
               .icon = MessageBox::Icon::Question});
    if (answer != QMessageBox::Yes) {
        return;
    }
    m_accounts.erase(m_accounts.begin() + row);
    std::erase_if(m_accountChanges.passwords,
                  [&](const EnteredPassword& e) { return IsSameAccount(e.account, account); });
    showAccounts(std::min(row, static_cast<int>(m_accounts.size()) - 1));
}

// Shows what is wrong with the address beside it, or clears that.
bool CSettingsDlg::checkApiBase() {
    const std::string problem = ApiBaseProblem(m_editApiBase->text().trimmed().toStdString());
    m_labelApiBaseError->setText(Translated("ApiBaseProblem", problem));
    m_labelApiBaseError->setVisible(!problem.empty());
    m_editApiBase->setAccessibleDescription(Translated("ApiBaseProblem", problem));
    if (!problem.empty()) {
        m_editApiBase->setFocus();
        m_editApiBase->selectAll();
    }
    return problem.empty();
}

void CSettingsDlg::testConnection() {
    if (isTestingConnection()) {
        return;
    }
    if (!checkApiBase()) {
        m_labelConnectionResult->clear();
        return;
    }
    const std::string& userName = m_account.userName;
    const std::string& password = m_account.password;
    if (userName.empty() || password.empty()) {
        m_labelConnectionResult->setText(
            QCoreApplication::translate("SettingsDialog", kNoAccountText));
        return;
    }
    m_labelConnectionResult->setText(QCoreApplication::translate("SettingsDialog", "正在连接…"));
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_btnTestConnection->setEnabled(false);  // one trial at a time; the window answers meanwhile
    const AppSettings settings = enteredSettings();
    const int checkId = ++m_connectionCheckId;
    m_connectionCheck = std::jthread([this, checkId, apiBase = settings.apiBase,
                                      timeoutMs = settings.timeoutMs(), userName,
                                      password](std::stop_token stop) {
        ConnectionCheck check = CheckConnection(apiBase, userName, password,
                                                {.totalTimeoutMs = timeoutMs, .stop = stop});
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
    if (checkId != m_connectionCheckId || !isTestingConnection()) {
        return;  // a trial that was stopped
    }
    endConnectionCheck();
    m_labelConnectionResult->setText(Translated(DescribeConnectionCheck(check)));
}

// Asks the trial connection to stop, which ends its transfer at once, and waits for its thread.
void CSettingsDlg::stopConnectionCheck() {
    if (!isTestingConnection()) {
        return;
    }
    ++m_connectionCheckId;
    m_connectionCheck.request_stop();
    endConnectionCheck();
    m_labelConnectionResult->clear();
}

void CSettingsDlg::endConnectionCheck() {
    m_connectionCheck.join();
    m_btnTestConnection->setEnabled(true);
    QApplication::restoreOverrideCursor();
}

CSettingsDlg::~CSettingsDlg() {
    stopConnectionCheck();
}

void CSettingsDlg::done(int result) {
    stopConnectionCheck();
    QDialog::done(result);
}

void CSettingsDlg::accept() {
    if (!checkApiBase()) {
        return;
    }
    AppSettings settings = enteredSettings();
    if (!SaveAppSettings(m_settingsFile, settings, m_settings)) {
        // Still used for this run: the user asked for these settings. What names the accounts
        // and where their passwords are kept stays as the file has it, so that no password or
        // folder goes (or moves) that the next start would look for.
        settings.apiBase = m_settings.apiBase;
        settings.passwordStore = m_settings.passwordStore;
        settings.accounts = m_settings.accounts;
        m_accountChanges = {};
        MessageBox::show(
            this, {.text = QCoreApplication::translate(
                               "SettingsDialog", "无法保存设置文件 %1，设置仅在本次运行中有效")
                               .arg(QString::fromStdString(m_settingsFile.string()))});
    }
    applyAutostart();
    emit settingsAccepted(settings);
    QDialog::accept();
}

// Registers the running program to start at logon, or removes the entry, when the check box was
// changed.
void CSettingsDlg::applyAutostart() {
    const bool wanted = m_chkAutostart->isChecked();
    if (wanted == m_autostartAtOpen) {
        return;
    }
    if (!wanted) {
        if (!UnregisterAutostart()) {
            MessageBox::show(this, {.text = QCoreApplication::translate("SettingsDialog",
                                                                        "无法删除开机启动项")});
        }
        return;
    }
    if (!RegisterAtLogon()) {
        MessageBox::show(this, {.text = QCoreApplication::translate("SettingsDialog",
                                                                    "添加失败，可能是权限问题！")});
    }
}

}  // namespace zarvo
