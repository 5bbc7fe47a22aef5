// Task reports: where each one is fetched from, where it is stored, and how it is read.
#pragma once

#include "monitor/fetch.h"
#include "monitor/report_rows.h"
#include "monitor/task_list.h"

#include <array>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zarvo {

// The element of a report row that fills each column, in column order.
inline constexpr std::array<const char*, ReportRows::kColumns> kReportFields{
    "date", "uptime_percent", "resp_time_avg", "resp_time_min", "resp_time_max"};

// Percent-encodes `text` as one URL path segment; unreserved characters stay as they are, so
// a numeric id is unchanged.
std::string EncodePathSegment(const std::string& text);

// The report URL of task `id` under the API base URL.
std::string ReportUrl(const std::string& apiBase, const std::string& id);

// The local report file of task `id`: the id followed by ".zv". The id comes from the network,
// so one that is not a plain file-name component (it holds '/', '\', a control character, or
// it is "." or ".."), whose file would be one of Zarvo's own (the task list "list.zv", the
// account's "user.ini", a staging temporary of storage/staged_file.h), or whose file name is too
// long to be written through a staging temporary (kLongestStagedFileName: ids of more than 231
// bytes), gives no file name at all. Nor does the empty id: a task without an id has no report.
std::optional<std::string> ReportFileName(const std::string& id);

// Deletes the report files in `folder` of tasks that `tasks` no longer lists: files named as
// ReportFileName names a report, and only those, so the task list, the account and any other
// file stay; ".zv", where earlier versions kept the one report of every task without an id, goes
// too. Returns how many were deleted.
std::size_t RemoveVanishedReports(const std::vector<task>& tasks,
                                  const std::filesystem::path& folder = ".");

// The fetches of every task's report, in task order, into `folder` (empty: the working
// directory). A task without an id has no report and is left out; so are tasks whose id gives
// no file name, each with one line on standard error.
std::vector<FetchJob> PlanReportDownloads(std::span<const task> tasks, const std::string& apiBase,
                                          const std::filesystem::path& folder = {});

// How the rows of a report document are placed.
enum class ReportLayout {
    // As the report list has always shown them: a row's index is its position among all the
    // document element's child nodes, so a comment or a row without a date shifts every later
    // row off its place and drops its cells (see ReadRow).
    AsListed,
    // Each row element is one row, read whole: a row with a date is appended with its cells
    // wherever they stand in it, a row without one is no row. For figures computed from the days.
    ByRowElement,
};

// Reads the report document in `fileName` into `rows`, adding to what is there. A file without
// an XML document adds nothing and gives false.
bool ReadReport(const std::string& fileName, ReportRows& rows,
                ReportLayout layout = ReportLayout::AsListed);

}  // namespace zarvo
