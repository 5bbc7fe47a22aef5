#include "history/csv.h"

#include "text/shown_name.h"

namespace zarvo::history {

namespace {

// The first characters that make a spreadsheet read a cell as a formula.
constexpr std::string_view kFormulaStarts = "=+-@\t\r";

}  // namespace

std::string CsvField(std::string_view raw) {
    // A cell stands alone, so it needs no isolate; but an override or embedding a name carries
    // would reorder the rest of the line where the file is read as text.
    const std::string kept = WithoutBidiControls(raw);
    const std::string_view text = kept;
    const bool formulaLike =
        !text.empty() && kFormulaStarts.find(text.front()) != std::string_view::npos;
    if (!formulaLike && text.find_first_of(",\"\r\n") == std::string_view::npos) {
        return std::string(text);
    }
    std::string quoted = formulaLike ? "\"'" : "\"";
    for (const char c : text) {
        if (c == '"') {
            quoted += '"';
        }
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

std::string CsvRecord(const std::vector<std::string>& fields) {
    std::string record;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) {
            record += ',';
        }
        record += CsvField(fields[i]);
    }
    record += "\r\n";
    return record;
}

}  // namespace zarvo::history
