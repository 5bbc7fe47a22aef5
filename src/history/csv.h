// Comma-separated values as RFC 4180 writes them: fields that hold a comma, a quote or a line
// break are quoted, quotes inside doubled, and every record ends with CR LF. A field a
// spreadsheet would take for a formula (beginning with =, +, -, @, a tab or a carriage return)
// is quoted with a ' before its text, which the spreadsheet shows as text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zarvo::history {

// The byte order mark that tells spreadsheet programs the file is UTF-8.
inline constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

std::string CsvField(std::string_view text);
// The fields joined by commas, with the CR LF that ends the record.
std::string CsvRecord(const std::vector<std::string>& fields);

}  // namespace zarvo::history
