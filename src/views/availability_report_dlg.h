// The dialog of "可用率报告…": which account (or all), which period and which format. It is
// handed the accounts' labels and today's date, and hands back the choice.
#pragma once

#include "availability/availability.h"
#include "report/availability_report.h"

#include <QDialog>
#include <QStringList>

#include <cstddef>
#include <optional>

class QComboBox;
class QDateEdit;

namespace zarvo {

struct ReportChoice {
    std::optional<std::size_t> account;  // the index of the account; none: every account
    availability::Period period;
    report::ReportFormat format = report::ReportFormat::Pdf;
};

class AvailabilityReportDialog : public QDialog {
    Q_OBJECT

public:
    AvailabilityReportDialog(const QStringList& accounts, availability::Date today,
                             QWidget* parent = nullptr);

    // What the fields say now.
    ReportChoice choice() const;

private:
    void showPeriod();

    availability::Date m_today;
    QComboBox* m_account = nullptr;
    QComboBox* m_period = nullptr;
    QDateEdit* m_first = nullptr;
    QDateEdit* m_last = nullptr;
    QComboBox* m_format = nullptr;
};

// Opens the dialog through RunModal; the choice, or none when it was cancelled.
std::optional<ReportChoice> AskAvailabilityReport(QWidget* parent, const QStringList& accounts,
                                                  availability::Date today);

}  // namespace zarvo
