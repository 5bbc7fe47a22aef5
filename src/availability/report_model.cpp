#include "availability/report_model.h"

#include "monitor/reports.h"
#include "monitor/task_list.h"
#include "settings/account_folder.h"
#include "settings/credential_store.h"

#include <algorithm>
#include <memory>

namespace zarvo::availability {

namespace {

class TaskCollector final : public TaskListSink {
public:
    void alert(const std::string&) override {}
    void taskRead(task record, TaskImage) override { tasks.push_back(std::move(record)); }
    std::vector<task> tasks;
};

}  // namespace

std::vector<AccountSource> AccountsOf(const AppSettings& settings,
                                      const std::filesystem::path& workingDirectory) {
    std::vector<AccountSource> accounts;
    const std::string mainUser = LoadStoredUserName(workingDirectory / kCredentialFile);
    if (!mainUser.empty()) {
        accounts.push_back(
            {.userName = mainUser, .service = settings.apiBase, .folder = workingDirectory});
    }
    for (const FurtherAccount& further : settings.accounts) {
        if (!further.enabled) {
            continue;
        }
        const std::string service = EffectiveApiBase(settings, further);
        accounts.push_back({.userName = further.userName,
                            .service = service,
                            .folder = workingDirectory / AccountFolder(further.userName, service)});
    }
    return accounts;
}

std::vector<AccountSource> AccountsNamed(std::vector<AccountSource> accounts,
                                         const std::string& userName) {
    if (!userName.empty()) {
        std::erase_if(accounts,
                      [&](const AccountSource& account) { return account.userName != userName; });
    }
    return accounts;
}

Report BuildReport(const std::vector<AccountSource>& accounts, const Period& period,
                   const std::filesystem::path& historyFile, Seconds now) {
    Report report{.period = period, .generated = now};
    std::unique_ptr<history::Store> store;
    std::error_code error;
    if (std::filesystem::is_regular_file(historyFile, error)) {
        store = history::Store::OpenReadOnly(
                    historyFile,
                    {.taskKey =
                         [](std::string_view id, std::string_view name) {
                             return TaskKeyOf({.name = std::string(name), .id = std::string(id)});
                         }})
                    .store;
    }
    report.historyRead = store != nullptr;
    for (const AccountSource& account : accounts) {
        AccountReport accountReport{.account = account};
        TaskCollector collector;
        accountReport.taskListRead =
            ReadTaskList((account.folder / "list.zv").string(), collector) == 0;
        for (task& record : collector.tasks) {
            std::optional<DailyRows> rows;
            if (const auto fileName = ReportFileName(record.id)) {
                rows = ReadDailyRows(account.folder / *fileName);
            }
            std::optional<std::vector<history::Outage>> outages;
            if (store) {
                std::vector<history::Outage> found;
                const history::TaskRef ref{
                    .account = {.service = account.service, .userName = account.userName},
                    .taskKey = TaskKeyOf(record)};
                if (store->outages(ref, period.start(), period.end(), found).ok()) {
                    outages = std::move(found);
                }
            }
            accountReport.tasks.push_back({.name = std::move(record.name),
                                           .id = std::move(record.id),
                                           .figures = ComputeFigures(rows, period, outages, now)});
        }
        report.accounts.push_back(std::move(accountReport));
    }
    return report;
}

}  // namespace zarvo::availability
