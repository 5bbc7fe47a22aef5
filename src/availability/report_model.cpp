/*
 * Builds the whole report model from what is stored on disk. Accounts come from the stored user
 * name and the settings; each one's task list names the report files, which are read in parallel,
 * and the figures are then computed on the calling thread with outages from the history. Tasks,
 * files and rows are matched by position alone, so the loops have to visit accounts and tasks in
 * the same order.
 */
#include "availability/report_model.h"

#include "monitor/reports.h"
#include "monitor/task_list.h"
#include "settings/account_folder.h"
#include "settings/credential_store.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>

namespace zarvo::availability {

namespace {

// Keeps the task records in the order the reader delivers them and drops alerts and images, which
// the report has no use for.
class TaskCollector final : public TaskListSink {
public:
    void alert(const std::string&) override {}
    void taskRead(task record, TaskImage) override { tasks.push_back(std::move(record)); }
    std::vector<task> tasks;
};

// The days of every file (an empty path: none), read on up to eight threads.
std::vector<std::optional<DailyRows>> ReadAllDailyRows(
    const std::vector<std::filesystem::path>& files) {
    // Sized before a thread starts and never resized, so each thread can write its own elements
    // without a lock.
    std::vector<std::optional<DailyRows>> rows(files.size());
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        // The atomic increment hands each index to exactly one thread, and a thread that finishes
        // early simply takes the next file.
        for (std::size_t i = next++; i < files.size(); i = next++) {
            if (!files[i].empty()) {
                rows[i] = ReadDailyRows(files[i]);
            }
        }
    };
    constexpr std::size_t kFilesPerThread = 64;
    // One thread per started 64 files: 100 files give 100 / 64 + 1 = 2, and 20 files stay on the
    // caller. The processor count may be reported as 0, hence the floor of 1.
    const std::size_t threads = std::min<std::size_t>(
        {std::max(std::thread::hardware_concurrency(), 1u), 8, files.size() / kFilesPerThread + 1});
    {
        // The calling thread is one of the workers, so helpers start at 1. The block's end joins
        // them, which makes `rows` complete before it is returned.
        std::vector<std::jthread> helpers;
        for (std::size_t t = 1; t < threads; ++t) {
            helpers.emplace_back(work);
        }
        work();
    }
    return rows;
}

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
        // The same service goes into the folder name and the account, where it later identifies
        // the account in the history.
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
        // The match is exact, and more than one account may remain when a user name is used with
        // several services.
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
    // The error code overload keeps a missing history from throwing; `store` then stays null and
    // the report is built without outages.
    if (std::filesystem::is_regular_file(historyFile, error)) {
        store = history::Store::OpenReadOnly(
                    historyFile,
                    {.taskKey =
                         [](std::string_view id, std::string_view name) {
                             // The store gets the same key function as the lookup below; with
                             // different keys a task's outages would not be found.
                             return TaskKeyOf({.name = std::string(name), .id = std::string(id)});
                         }})
                    .store;
    }
    report.historyRead = store != nullptr;
    // The task lists first, then every report read on threads of their own (files are
    // independent and reading them is most of the work), then the outages from the one
    // connection to the history.
    std::vector<std::vector<task>> taskLists;
    std::vector<std::filesystem::path> files;
    for (const AccountSource& account : accounts) {
        TaskCollector collector;
        report.accounts.push_back(
            {.account = account,
             .taskListRead = ReadTaskList((account.folder / "list.zv").string(), collector) == 0});
        for (const task& record : collector.tasks) {
            const auto fileName = ReportFileName(record.id);
            // A task without a file name still gets an entry, an empty path, or the rows after it
            // would belong to the wrong tasks.
            files.push_back(fileName ? account.folder / *fileName : std::filesystem::path());
        }
        taskLists.push_back(std::move(collector.tasks));
    }
    const std::vector<std::optional<DailyRows>> rows = ReadAllDailyRows(files);
    std::size_t next = 0;
    for (std::size_t a = 0; a < accounts.size(); ++a) {
        const AccountSource& account = accounts[a];
        for (task& record : taskLists[a]) {
            // Stays none without a history or when the query fails, which keeps "not known" apart
            // from "no outages".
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
            // The name and id are moved out only now, after the task key was made from them.
            // `next` advances once per task, in step with `files`.
            report.accounts[a].tasks.push_back(
                {.name = std::move(record.name),
                 .id = std::move(record.id),
                 .figures = ComputeFigures(rows[next++], period, outages, now)});
        }
    }
    return report;
}

}  // namespace zarvo::availability
