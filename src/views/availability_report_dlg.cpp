/*
 * Asks for an account, a period and a format in one modal dialog. The rows of the combo boxes are
 * the data: choice() turns their indexes into its result, so their order must match what it
 * expects. showPeriod runs on each change of the period's row; for a fixed period it takes the
 * dates from choice() and writes them into the date fields, which choice() reads back only for a
 * freely chosen range.
 */
#include "views/availability_report_dlg.h"

#include "session/modal_guard.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDate>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QPushButton>

namespace zarvo {

namespace {

// Row numbers of the period box, in the order its entries are added.
enum PeriodEntry { kLastMonth, kThisMonth, kLastSevenDays, kRange };

QDate ToQDate(availability::Date date) {
    return {static_cast<int>(date.year()), static_cast<int>(static_cast<unsigned>(date.month())),
            static_cast<int>(static_cast<unsigned>(date.day()))};
}

availability::Date FromQDate(QDate date) {
    return availability::Date{std::chrono::year{date.year()},
                              std::chrono::month{static_cast<unsigned>(date.month())},
                              std::chrono::day{static_cast<unsigned>(date.day())}};
}

}  // namespace

AvailabilityReportDialog::AvailabilityReportDialog(const QStringList& accounts,
                                                   availability::Date today, QWidget* parent)
    : QDialog(parent), m_today(today) {
    setObjectName(QStringLiteral("availabilityReportDialog"));
    setWindowTitle(QCoreApplication::translate("AvailabilityReportDialog", "可用率报告"));
    auto* form = new QFormLayout(this);
    m_account = new QComboBox(this);
    m_account->setObjectName(QStringLiteral("comboReportAccount"));
    m_account->addItem(QCoreApplication::translate("AvailabilityReportDialog", "全部账号"));
    m_account->addItems(accounts);
    form->addRow(QCoreApplication::translate("AvailabilityReportDialog", "账号："), m_account);
    m_period = new QComboBox(this);
    m_period->setObjectName(QStringLiteral("comboReportPeriod"));
    m_period->addItems({QCoreApplication::translate("AvailabilityReportDialog", "上个月"),
                        QCoreApplication::translate("AvailabilityReportDialog", "本月"),
                        QCoreApplication::translate("AvailabilityReportDialog", "最近 7 天"),
                        QCoreApplication::translate("AvailabilityReportDialog", "指定日期")});
    form->addRow(QCoreApplication::translate("AvailabilityReportDialog", "期间："), m_period);
    m_first = new QDateEdit(ToQDate(availability::ThisMonth(today).first), this);
    m_first->setObjectName(QStringLiteral("dateReportFirst"));
    m_last = new QDateEdit(ToQDate(today), this);
    m_last->setObjectName(QStringLiteral("dateReportLast"));
    for (QDateEdit* edit : {m_first, m_last}) {
        edit->setCalendarPopup(true);
        edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    }
    form->addRow(QCoreApplication::translate("AvailabilityReportDialog", "从："), m_first);
    form->addRow(QCoreApplication::translate("AvailabilityReportDialog", "到："), m_last);
    m_format = new QComboBox(this);
    m_format->setObjectName(QStringLiteral("comboReportFormat"));
    // choice() casts the row to ReportFormat, so these have to stand in that enum's order.
    m_format->addItems({QStringLiteral("PDF"), QStringLiteral("CSV"), QStringLiteral("HTML")});
    form->addRow(QCoreApplication::translate("AvailabilityReportDialog", "格式："), m_format);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)
        ->setText(QCoreApplication::translate("AvailabilityReportDialog", "确定"));
    buttons->button(QDialogButtonBox::Cancel)
        ->setText(QCoreApplication::translate("AvailabilityReportDialog", "取消"));
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Connected only now: filling the box moves its index from -1 to 0, and showPeriod would then
    // meet date fields that do not exist yet.
    connect(m_period, &QComboBox::currentIndexChanged, this, &AvailabilityReportDialog::showPeriod);
    // The last day is never before the first.
    connect(m_first, &QDateEdit::dateChanged, this,
            [this](QDate first) { m_last->setMinimumDate(first); });
    // The connection acts on later changes only, so the starting date sets its limit here.
    m_last->setMinimumDate(m_first->date());
    // The box stands on its first row, last month, so this replaces the dates given above and
    // disables both fields.
    showPeriod();
}

void AvailabilityReportDialog::showPeriod() {
    const bool range = m_period->currentIndex() == kRange;
    m_first->setEnabled(range);
    m_last->setEnabled(range);
    if (!range) {
        const availability::Period period = choice().period;
        // The first day goes first, as it moves the minimum of the last. Going from June back to
        // May the other way round, 31 May would be raised to the old minimum of 1 June.
        m_first->setDate(ToQDate(period.first));
        m_last->setDate(ToQDate(period.last));
    }
}

ReportChoice AvailabilityReportDialog::choice() const {
    ReportChoice choice;
    // Row 0 is every account and leaves the index unset; row 3 is accounts[2].
    if (m_account->currentIndex() > 0) {
        choice.account = static_cast<std::size_t>(m_account->currentIndex() - 1);
    }
    // The fixed periods count from the day handed in, also when midnight passes while the dialog
    // is open.
    switch (m_period->currentIndex()) {
        case kLastMonth:
            choice.period = availability::LastMonth(m_today);
            break;
        case kThisMonth:
            choice.period = availability::ThisMonth(m_today);
            break;
        case kLastSevenDays:
            choice.period = availability::LastDays(m_today, 7);
            break;
        default: {
            const availability::Date first = FromQDate(m_first->date());
            availability::Date last = FromQDate(std::max(m_first->date(), m_last->date()));
            // Never longer than a report may be.
            const availability::Period longest{
                first, availability::Date{std::chrono::sys_days{first} +
                                          std::chrono::days{availability::kMaxPeriodDays - 1}}};
            // longest includes both its ends, hence the minus one: with a limit of 3 days, 1 May
            // would reach to 3 May. last is not before first here, so a day outside lies beyond
            // the end and is cut back to it.
            if (!longest.contains(last)) {
                last = longest.last;
            }
            choice.period = {first, last};
        }
    }
    choice.format = static_cast<report::ReportFormat>(m_format->currentIndex());
    return choice;
}

std::optional<ReportChoice> AskAvailabilityReport(QWidget* parent, const QStringList& accounts,
                                                  availability::Date today) {
    AvailabilityReportDialog dialog(accounts, today, parent);
    // Closing the window counts as cancelling. The dialog outlives exec, so its fields can still
    // be read below.
    if (RunModal([&] { return dialog.exec(); }) != QDialog::Accepted) {
        return std::nullopt;
    }
    return dialog.choice();
}

}  // namespace zarvo
