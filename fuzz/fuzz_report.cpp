// The report reader on a stored report document: one row per "date" field, cells set only on
// rows that exist, nothing for a file that holds no document.
#include "fuzz/fuzz_support.h"
#include "monitor/report_rows.h"
#include "monitor/reports.h"
#include "monitor/xml_document.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

using zarvo::fuzz::Check;

// The "date" fields of the row elements: each one inserts a row, wherever it lands.
std::size_t DateFields(pugi::xml_node root) {
    std::size_t count = 0;
    for (pugi::xml_node row : root.children()) {
        if (row.type() != pugi::node_element) {
            continue;
        }
        for (pugi::xml_node field : row.children()) {
            count += field.type() == pugi::node_element && std::strcmp(field.name(), "date") == 0;
        }
    }
    return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto bytes = zarvo::fuzz::BytesOf(data, size);
    const auto file = zarvo::fuzz::WriteScratchFile("report.xml", bytes);

    // A row already in the list stays; the report's rows are added to it.
    zarvo::ReportRows rows;
    rows.insertItem(0, "earlier");
    zarvo::ReadReport(file.string(), rows);

    const auto parsed = zarvo::XmlDocument::Parse(std::string(bytes));
    const std::size_t added = parsed ? DateFields(parsed->root()) : 0;
    Check(rows.size() == 1 + added, "not one row per date field of the report");
    bool earlierKept = false;
    for (const auto& row : rows.rows()) {
        earlierKept = earlierKept || row[0] == "earlier";
    }
    Check(earlierKept, "a row that was in the list before is gone");
    return 0;
}
