// Reads comma-separated values as RFC 4180 defines them, to check files the program exports.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zarvo::test {

using CsvRecords = std::vector<std::vector<std::string>>;

// The records of `text`: fields separated by commas, records by CR LF; a field in double quotes
// may hold commas, CR, LF and doubled quotes; the last record's line break is optional. None when
// the text breaks the grammar (a bare LF or CR, a quote inside an unquoted field, text after a
// closing quote, an unclosed quote).
inline std::optional<CsvRecords> ParseCsv(std::string_view text) {
    CsvRecords records;
    std::vector<std::string> record;
    std::string field;
    std::size_t i = 0;
    auto endField = [&] {
        record.push_back(std::move(field));
        field.clear();
    };
    while (i < text.size()) {
        if (text[i] == '"') {
            for (++i;; ++i) {
                if (i >= text.size()) {
                    return std::nullopt;  // unclosed
                }
                if (text[i] == '"') {
                    if (i + 1 < text.size() && text[i + 1] == '"') {
                        field += '"';
                        ++i;
                        continue;
                    }
                    ++i;
                    break;
                }
                field += text[i];
            }
        } else {
            while (i < text.size() && text[i] != ',' && text[i] != '\r' && text[i] != '\n') {
                if (text[i] == '"') {
                    return std::nullopt;
                }
                field += text[i++];
            }
        }
        if (i < text.size() && text[i] == ',') {
            endField();
            ++i;
        } else if (text.substr(i, 2) == "\r\n") {
            endField();
            records.push_back(std::move(record));
            record.clear();
            i += 2;
        } else if (i == text.size()) {
            endField();  // the last record may end without a line break
            records.push_back(std::move(record));
            record.clear();
        } else {
            return std::nullopt;  // a bare CR or LF, or text after a closing quote
        }
    }
    return records;
}

}  // namespace zarvo::test
