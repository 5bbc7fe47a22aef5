// What an availability report covers: the accounts as the window monitors them, each account's
// tasks as its stored task list holds them, and every task's figures over the period.
#pragma once

#include "availability/availability.h"
#include "settings/app_settings.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace zarvo::availability {

// Where an account's files lie and how the history knows it.
struct AccountSource {
    std::string userName;
    std::string service;           // the address it speaks to
    std::filesystem::path folder;  // of its list.zv and reports
};

// The accounts of the window under `workingDirectory`: the main account (the user name kept in
// user.ini, at the settings' address; left out where none is kept), then every enabled further
// account in the settings' order, in its own folder.
std::vector<AccountSource> AccountsOf(const AppSettings& settings,
                                      const std::filesystem::path& workingDirectory);

struct TaskReport {
    std::string name;
    std::string id;
    TaskFigures figures;
};

struct AccountReport {
    AccountSource account;
    bool taskListRead = false;  // false: its list.zv held no task list
    std::vector<TaskReport> tasks;
};

struct Report {
    Period period;
    Seconds generated = 0;
    bool historyRead = false;  // false: no outage figures anywhere
    std::vector<AccountReport> accounts;
};

// The report of `accounts` over `period`: each task's report file read by the report reader, its
// outages from the history in `historyFile`, opened read-only (a missing or unreadable history
// gives no outage figures; nothing is ever written there).
Report BuildReport(const std::vector<AccountSource>& accounts, const Period& period,
                   const std::filesystem::path& historyFile, Seconds now);

// Only the accounts whose user name is `userName`; all of them for an empty name.
std::vector<AccountSource> AccountsNamed(std::vector<AccountSource> accounts,
                                         const std::string& userName);

}  // namespace zarvo::availability
