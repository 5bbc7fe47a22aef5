// The availability column of the task tree, the summary beside the report list, and
// "可用率报告…" of the window's and the tray's menu.
#include "availability/report_model.h"
#include "monitor/reports.h"
#include "report/availability_report.h"
#include "res/dialog_templates.h"
#include "session/background_work.h"
#include "session/history_feed.h"
#include "ui/dialog_builder.h"
#include "ui/message_box.h"
#include "ui/save_file_dialog.h"
#include "views/availability_report_dlg.h"
#include "window/account_branch.h"
#include "window/account_monitor.h"
#include "window/availability_column.h"
#include "window/zarvo_dlg.h"

#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QThreadPool>
#include <QTreeWidget>

#include <ctime>
#include <system_error>

namespace zarvo {

namespace {

// Both arrays are indexed by the number of the chosen format, so they have to keep the order of
// that enumeration, and a new format needs an entry in each.
constexpr const char* kSuffixes[] = {".pdf", ".csv", ".html"};
// Only marked for translation here; the text is translated where the file dialog is opened.
constexpr const char* kFilters[] = {QT_TRANSLATE_NOOP("AvailabilityReport", "PDF 文件 (*.pdf)"),
                                    QT_TRANSLATE_NOOP("AvailabilityReport", "CSV 文件 (*.csv)"),
                                    QT_TRANSLATE_NOOP("AvailabilityReport", "HTML 文件 (*.html)")};

}  // namespace

void CZarvoDlg::InstallAvailability() {
    m_availability = new AvailabilityColumn(
        *m_treeTasks, settings().availabilityColumn,
        [this](bool shown) {
            // Only this key is written, over the file as it is.
            AppSettings before = settings();
            // Set to the opposite of the choice, so the two settings differ in this key whatever
            // settings() holds. For shown = true, `before` says false and `after` says true; two
            // equal values would show no change to save.
            before.availabilityColumn = !shown;
            AppSettings after = before;
            after.availabilityColumn = shown;
            SaveAppSettings(m_settingsFile.empty() ? DefaultAppSettingsFile() : m_settingsFile,
                            after, before);
        },
        this);
    m_lblAvailability = qobject_cast<QLabel*>(ControlById(*this, res::IDC_AVAILABILITY_SUMMARY));
    // The summary of the selected task follows the figures read for it.
    connect(m_availability, &AvailabilityColumn::refreshed, this,
            [this] { showAvailabilitySummary(m_treeTasks->currentItem()); });
    // Needs the first monitor in m_accounts already. This covers that account alone; a further one
    // needs its own call of watchAvailability.
    watchAvailability(*m_accounts.front());
}

// Each account's figures are read anew once its reports are.
void CZarvoDlg::watchAvailability(AccountMonitor& monitor) {
    // The monitor is the context, so the connection ends with it and the reference held by the
    // lambda is not used after that.
    connect(&monitor.session(), &MonitoringSession::reportsRefreshed, &monitor,
            [this, &monitor] { refreshAvailability(monitor.branch().root()); });
}

void CZarvoDlg::refreshAvailability(QTreeWidgetItem* root) {
    m_availability->refresh(root, folderOfRoot(root));
}

AvailabilityColumn& CZarvoDlg::availabilityColumn() {
    return *m_availability;
}

// The figures the column shows for the task, read with its strip; for a task without them yet
// its report is read on a pool thread, and the line shows them if the task is still selected.
void CZarvoDlg::showAvailabilitySummary(const QTreeWidgetItem* item) {
    // Cleared first, so each early return below leaves an empty line and not the figures of the
    // task selected before.
    m_lblAvailability->clear();
    const auto* task = static_cast<const TaskItem*>(item);
    // A top-level item is an account's root and no TaskItem. The check for a parent therefore
    // comes before anything of TaskItem is used.
    if (!task || !task->parent()) {
        return;
    }
    if (const availability::RecentFigures* recent = task->recent()) {
        m_lblAvailability->setText(AvailabilitySummary(*recent));
        return;
    }
    const auto fileName = ReportFileName(task->id());
    if (!fileName) {
        return;
    }
    // The path is worked out here, on the user-interface thread, and the job gets only that copy.
    // It queues behind a refresh under way, as both use the one reader thread.
    RunInBackground(
        m_availability->readers(), m_lblAvailability,
        [file = folderOfRoot(task->parent()) / *fileName] { return RecentFiguresOf(file); },
        [this, item](const availability::RecentFigures& recent) {
            // The item may be gone by now, so its pointer is only compared and not followed.
            if (m_treeTasks->currentItem() == item) {
                m_lblAvailability->setText(AvailabilitySummary(recent));
            }
        });
}

// With an error code, current_path does not throw; on failure the folder passed on is empty.
std::vector<availability::AccountSource> CZarvoDlg::reportAccounts() const {
    std::error_code error;
    return availability::AccountsOf(settings(), std::filesystem::current_path(error));
}

void CZarvoDlg::OnAvailabilityReport() {
    // The labels keep the order of reportAccounts, because writeAvailabilityReport takes the
    // chosen account as an index into that same list.
    QStringList labels;
    for (const availability::AccountSource& account : reportAccounts()) {
        labels << QStringLiteral("%1 @ %2").arg(QString::fromStdString(account.userName),
                                                QString::fromStdString(account.service));
    }
    const auto choice =
        AskAvailabilityReport(this, labels, availability::LocalDate(std::time(nullptr)));
    if (!choice) {
        return;
    }
    const auto format = static_cast<std::size_t>(choice->format);
    const QString suffix = QString::fromLatin1(kSuffixes[format]);
    const QString path = AskSaveFileName(
        this, QCoreApplication::translate("AvailabilityReport", "保存可用率报告"),
        QDir::home().filePath(QCoreApplication::translate("AvailabilityReport", "可用率报告 %1")
                                  .arg(QString::fromStdString(choice->period.text())) +
                              suffix),
        QCoreApplication::translate("AvailabilityReport", kFilters[format]), suffix);
    // No path means the user gave up in the file dialog, and nothing is written.
    if (!path.isEmpty()) {
        writeAvailabilityReport(*choice, path);
    }
}

// Read and written on a pool thread; a failure is told once it is known.
void CZarvoDlg::writeAvailabilityReport(const ReportChoice& choice, const QString& path) {
    auto accounts = reportAccounts();
    // Without a chosen account the report covers all of them. The list is fetched anew after the
    // dialogs and may have become shorter, so the index is checked: index 2 of two accounts gives
    // an empty list, not a read past the end.
    if (choice.account) {
        accounts = choice.account < accounts.size()
                       ? std::vector<availability::AccountSource>{accounts[*choice.account]}
                       : std::vector<availability::AccountSource>{};
    }
    // The job holds its own copies of the accounts, the choice and the path, since the caller's
    // are gone before it runs.
    RunInBackground(
        m_availability->readers(), this,
        [accounts = std::move(accounts), choice, path] {
            const availability::Report built = availability::BuildReport(
                accounts, choice.period, HistoryFilePath(), std::time(nullptr));
            return report::WriteReport(built, choice.format, path);
        },
        [this, path](const QString& reason) {
            // The reason is empty when the report was written, so the text decides both the box
            // and the flag of the signal.
            if (!reason.isEmpty()) {
                MessageBox::show(
                    this,
                    {.text = QCoreApplication::translate("AvailabilityReport",
                                                         "可用率报告没有写到 %1：%2")
                                 .arg(QDir::toNativeSeparators(path), reason),
                     .caption = QCoreApplication::translate("AvailabilityReport", "可用率报告"),
                     .buttons = MessageBox::Buttons::Ok,
                     .icon = MessageBox::Icon::Error});
            }
            // Sent after success and failure alike, so a listener hears of the end in both cases.
            emit availabilityReportWritten(path, reason.isEmpty());
        });
}

}  // namespace zarvo
