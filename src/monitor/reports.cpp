#include "monitor/reports.h"

#include "monitor/xml_document.h"
#include "storage/staged_file.h"

#include <cstdio>
#include <cstring>
#include <string_view>
#include <system_error>
#include <unordered_set>

namespace zarvo {

std::string EncodePathSegment(const std::string& text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(text.size());
    for (const unsigned char c : text) {
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                                (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' ||
                                c == '~';
        if (unreserved) {
            encoded += static_cast<char>(c);
        } else {
            encoded += '%';
            encoded += kHex[c >> 4];
            encoded += kHex[c & 0x0F];
        }
    }
    return encoded;
}

std::string ReportUrl(const std::string& apiBase, const std::string& id) {
    return apiBase + "/site/task/" + EncodePathSegment(id) + "/report.xml";
}

namespace {

constexpr std::string_view kReportSuffix = ".zv";

// Files of the working directory that are Zarvo's own and never a report: the task list and the
// account of settings/credential_store.h.
bool IsOwnFileName(std::string_view name) {
    return name == kTaskListFile || name == "user.ini" || IsStagingFileName(name);
}

}  // namespace

std::optional<std::string> ReportFileName(const std::string& id) {
    if (id.empty() || id == "." || id == "..") {
        return std::nullopt;
    }
    for (const unsigned char c : id) {
        if (c == '/' || c == '\\' || c < 0x20 || c == 0x7F) {
            return std::nullopt;
        }
    }
    std::string name = id + std::string(kReportSuffix);
    if (IsOwnFileName(name) || name.size() > kLongestStagedFileName) {
        return std::nullopt;
    }
    return name;
}

std::size_t RemoveVanishedReports(const std::vector<task>& tasks,
                                  const std::filesystem::path& folder) {
    std::unordered_set<std::string> listed;
    for (const task& record : tasks) {
        if (auto name = ReportFileName(record.id)) {
            listed.insert(std::move(*name));
        }
    }
    std::size_t removed = 0;
    std::error_code error;
    for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        if (!name.ends_with(kReportSuffix) || listed.contains(name)) {
            continue;
        }
        // Only what a task's id would name: the file name of the id it stands for, or the report
        // that tasks without an id once shared.
        const std::string id = name.substr(0, name.size() - kReportSuffix.size());
        std::error_code ignored;
        if ((id.empty() || ReportFileName(id) == name) && entry->is_regular_file(ignored) &&
            std::filesystem::remove(entry->path(), ignored)) {
            ++removed;
        }
    }
    return removed;
}

std::vector<FetchJob> PlanReportDownloads(std::span<const task> tasks, const std::string& apiBase,
                                          const std::filesystem::path& folder) {
    std::vector<FetchJob> jobs;
    jobs.reserve(tasks.size());
    for (const task& record : tasks) {
        if (record.id.empty()) {
            continue;  // nothing to fetch: the service names a report by its task's id
        }
        auto fileName = ReportFileName(record.id);
        if (!fileName) {
            std::fprintf(stderr, "skipping the report of task id \"%s\": not a plain file name\n",
                         EncodePathSegment(record.id).c_str());
            continue;
        }
        jobs.push_back({ReportUrl(apiBase, record.id),
                        folder.empty() ? std::move(*fileName) : (folder / *fileName).string()});
    }
    return jobs;
}

namespace {

// Column of a report field, or -1 for a name that is none of them. Exact, case-sensitive.
int ColumnOfField(const char* name) {
    for (std::size_t column = 0; column < kReportFields.size(); ++column) {
        if (std::strcmp(name, kReportFields[column]) == 0) {
            return static_cast<int>(column);
        }
    }
    return -1;
}

// Reads the fields of one row element. The row index is the element's position among all child
// nodes of the document element, so a row lacking "date", or a comment among the rows, shifts
// the index of every later row away from its real place, as it would in the list control.
void ReadRow(pugi::xml_node element, std::size_t rowIndex, ReportRows& rows) {
    for (pugi::xml_node field : element.children()) {
        if (field.type() != pugi::node_element) {
            continue;
        }
        const int column = ColumnOfField(field.name());
        if (column == 0) {
            rows.insertItem(rowIndex, TextContent(field));
        } else if (column > 0) {
            rows.setItemText(rowIndex, column, TextContent(field));
        }
    }
}

// Reads one row element whole: its cells wherever they stand in it, the last of a repeated field.
void ReadWholeRow(pugi::xml_node element, ReportRows& rows) {
    ReportRows::Row cells;
    bool dated = false;
    for (pugi::xml_node field : element.children()) {
        if (field.type() != pugi::node_element) {
            continue;
        }
        const int column = ColumnOfField(field.name());
        if (column >= 0) {
            cells[static_cast<std::size_t>(column)] = TextContent(field);
            dated = dated || column == 0;
        }
    }
    if (!dated) {
        return;
    }
    const std::size_t row = rows.insertItem(rows.size(), std::move(cells[0]));
    for (int column = 1; column < ReportRows::kColumns; ++column) {
        rows.setItemText(row, column, std::move(cells[static_cast<std::size_t>(column)]));
    }
}

}  // namespace

bool ReadReport(const std::string& fileName, ReportRows& rows, ReportLayout layout) {
    const auto document = XmlDocument::Load(fileName);
    if (!document) {
        return false;
    }
    std::size_t rowIndex = 0;
    for (pugi::xml_node child : document->root().children()) {
        if (child.type() == pugi::node_element) {
            if (layout == ReportLayout::AsListed) {
                ReadRow(child, rowIndex, rows);
            } else {
                ReadWholeRow(child, rows);
            }
        }
        ++rowIndex;
    }
    return true;
}

}  // namespace zarvo
