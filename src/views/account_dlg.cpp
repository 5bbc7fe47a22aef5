/*
 * Collects one account in a form and closes as accepted only once every field passes. The
 * constructor builds the fields, each with a hidden error line, and fills all but the password,
 * which may arrive later through offerPassword. OK runs accept, which reads the values through
 * account(), shows each field's problem with check and stays open while there is one. The widgets
 * themselves hold what was entered; m_offered remembers the stored password so that a typed one
 * can be told from it.
 */
#include "views/account_dlg.h"

#include "text/trimmed.h"
#include "ui/clear_password_note.h"
#include "ui/theme.h"
#include "ui/translation.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

namespace zarvo {

namespace {

// Looks the text up at run time, so the literals passed in are marked with QT_TRANSLATE_NOOP in
// this same context for the translation tools to find.
QString Tr(const char* text) {
    return QCoreApplication::translate("AccountDialog", text);
}

template <typename Widget>
Widget* Named(Widget* widget, const char* objectName, const char* accessibleName) {
    widget->setObjectName(QString::fromUtf8(objectName));
    widget->setAccessibleName(Tr(accessibleName));
    return widget;
}

// A field with its error line below it.
QVBoxLayout* WithError(QLineEdit* field, QLabel* error) {
    ShowAsError(*error);
    error->setWordWrap(true);
    error->hide();
    auto* column = new QVBoxLayout;
    column->addWidget(field);
    column->addWidget(error);
    return column;
}

// A line break or other control character cannot be kept in the settings file.
bool HoldsControlCharacters(const QString& text) {
    for (const QChar c : text) {
        if (c.category() == QChar::Other_Control) {
            return true;
        }
    }
    return false;
}

}  // namespace

CAccountDlg::CAccountDlg(const FurtherAccount* account, IsListed isListed, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      m_isListed(std::move(isListed)) {
    setObjectName(QStringLiteral("zarvoAccountDialog"));
    setWindowTitle(account ? Tr(QT_TRANSLATE_NOOP("AccountDialog", "编辑账号"))
                           : Tr(QT_TRANSLATE_NOOP("AccountDialog", "添加账号")));

    m_editUserName =
        Named(new QLineEdit, "editAccountUserName", QT_TRANSLATE_NOOP("AccountDialog", "用户名"));
    m_labelUserNameError = Named(new QLabel, "labelAccountUserNameError",
                                 QT_TRANSLATE_NOOP("AccountDialog", "用户名错误"));
    m_editPassword =
        Named(new QLineEdit, "editAccountPassword", QT_TRANSLATE_NOOP("AccountDialog", "密码"));
    m_editPassword->setEchoMode(QLineEdit::Password);
    m_labelPasswordError = Named(new QLabel, "labelAccountPasswordError",
                                 QT_TRANSLATE_NOOP("AccountDialog", "密码错误"));
    m_editApiBase =
        Named(new QLineEdit, "editAccountApiBase", QT_TRANSLATE_NOOP("AccountDialog", "服务地址"));
    m_editApiBase->setPlaceholderText(Tr(QT_TRANSLATE_NOOP("AccountDialog", "与主账号相同")));
    m_labelApiBaseError = Named(new QLabel, "labelAccountApiBaseError",
                                QT_TRANSLATE_NOOP("AccountDialog", "服务地址错误"));
    m_chkEnabled = Named(new QCheckBox(Tr(QT_TRANSLATE_NOOP("AccountDialog", "启用(&E)"))),
                         "chkAccountEnabled", QT_TRANSLATE_NOOP("AccountDialog", "启用"));
    m_chkEnabled->setChecked(true);

    auto* form = new QFormLayout;
    const auto addField = [form](const char* label, QLineEdit* field, QLabel* error) {
        auto* name = new QLabel(Tr(label));
        name->setBuddy(field);  // the label's mnemonic leads to its field
        form->addRow(name, WithError(field, error));
    };
    addField(QT_TRANSLATE_NOOP("AccountDialog", "用户名(&U):"), m_editUserName,
             m_labelUserNameError);
    addField(QT_TRANSLATE_NOOP("AccountDialog", "密码(&P):"), m_editPassword, m_labelPasswordError);
    addField(QT_TRANSLATE_NOOP("AccountDialog", "服务地址(&S):"), m_editApiBase,
             m_labelApiBaseError);
    // An empty address is the main account's, whose field in the settings says what it costs.
    form->addRow(QString(), ClearPasswordNote(*m_editApiBase, "labelAccountApiBaseClearPassword"));
    form->addRow(QString(), m_chkEnabled);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    ok->setText(Tr(QT_TRANSLATE_NOOP("AccountDialog", "确定")));
    ok->setObjectName(QStringLiteral("btnAccountOk"));
    ok->setDefault(true);
    QPushButton* cancel = buttons->button(QDialogButtonBox::Cancel);
    cancel->setText(Tr(QT_TRANSLATE_NOOP("AccountDialog", "取消")));
    cancel->setObjectName(QStringLiteral("btnAccountCancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &CAccountDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CAccountDlg::reject);

    // The fields above were made without a parent; putting the form into the dialog's own layout
    // hands them to the dialog, which deletes them.
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    setMinimumWidth(380);

    // The account is only read here and its pointer not kept. Its password is not filled in: the
    // field stays empty and unmodified, as offerPassword needs it.
    if (account) {
        m_editUserName->setText(QString::fromStdString(account->userName));
        m_editApiBase->setText(QString::fromStdString(account->apiBase));
        m_chkEnabled->setChecked(account->enabled);
    }
}

void CAccountDlg::offerPassword(const std::string& password) {
    // Typing sets the modified flag and setText clears it, so a field typed into and emptied again
    // still turns the offer down, and m_offered then stays unset.
    if (m_editPassword->text().isEmpty() && !m_editPassword->isModified()) {
        m_editPassword->setText(QString::fromStdString(password));
        m_offered = password;
    }
}

// Compares contents, not the modified flag: retyping "abc" over an offered "abc" counts as not
// typed. Without an offer the answer is true, even for an empty field.
bool CAccountDlg::passwordTyped() const {
    return !m_offered || password() != *m_offered;
}

// Trims the name and address here, so that accept checks the same values the caller gets.
FurtherAccount CAccountDlg::account() const {
    return {.userName = std::string(Trimmed(m_editUserName->text().toStdString())),
            .apiBase = TrimApiBase(m_editApiBase->text().trimmed().toStdString()),
            .enabled = m_chkEnabled->isChecked()};
}

std::string CAccountDlg::password() const {
    return m_editPassword->text().toStdString();
}

// Shows `problem` beside `field`, or clears it; true when there is none.
bool CAccountDlg::check(QLineEdit* field, QLabel* error, const QString& problem) {
    // An empty problem also clears what an earlier attempt left. The accessible description serves
    // screen readers and is what accept searches for the first bad field.
    error->setText(problem);
    error->setVisible(!problem.isEmpty());
    field->setAccessibleDescription(problem);
    return problem.isEmpty();
}

void CAccountDlg::accept() {
    const FurtherAccount entered = account();
    QString userNameProblem;
    // The name shows one problem at a time, and the list is asked only after the first two tests
    // pass. An empty m_isListed skips the question, as calling an empty std::function would throw.
    if (entered.userName.empty()) {
        userNameProblem = Tr(QT_TRANSLATE_NOOP("AccountDialog", "请填写用户名"));
    } else if (HoldsControlCharacters(m_editUserName->text())) {
        userNameProblem = Tr(QT_TRANSLATE_NOOP("AccountDialog", "用户名不能包含控制字符"));
    } else if (m_isListed && m_isListed(entered)) {
        userNameProblem = Tr(QT_TRANSLATE_NOOP("AccountDialog", "这个账号已经在列表中"));
    }
    const QString passwordProblem = m_editPassword->text().isEmpty()
                                        ? Tr(QT_TRANSLATE_NOOP("AccountDialog", "请填写密码"))
                                        : QString();
    // An empty address passes; another is judged as trimmed, and its problem is looked up in the
    // ApiBaseProblem context, not this dialog's.
    const QString apiBaseProblem =
        entered.apiBase.empty() ? QString()
                                : Translated("ApiBaseProblem", ApiBaseProblem(entered.apiBase));
    // Every field says what is wrong with it at once.
    const bool userNameGood = check(m_editUserName, m_labelUserNameError, userNameProblem);
    const bool passwordGood = check(m_editPassword, m_labelPasswordError, passwordProblem);
    const bool apiBaseGood = check(m_editApiBase, m_labelApiBaseError, apiBaseProblem);
    // Each check has run by now: joining the calls with && would stop at the first problem and
    // leave later fields with messages of an earlier attempt.
    if (!userNameGood || !passwordGood || !apiBaseGood) {
        // From top to bottom of the form; check has just emptied the description of the good
        // fields, so the first one with a description gets the focus, its text selected for
        // retyping.
        for (QLineEdit* field : {m_editUserName, m_editPassword, m_editApiBase}) {
            if (!field->accessibleDescription().isEmpty()) {
                field->setFocus();
                field->selectAll();
                break;
            }
        }
        return;
    }
    QDialog::accept();
}

}  // namespace zarvo
