// Reading desktop-entry values back the way a desktop environment does, written independently
// of the code that writes them, for the tests and the fuzzer of the start-at-logon entry.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace zarvo::test {

// Reads a string value back the way a desktop environment does, independently of the library.
// Returns nothing for an unknown escape.
inline std::optional<std::string> DecodeStringValue(std::string_view value) {
    std::string unescaped;
    for (std::size_t k = 0; k < value.size(); ++k) {
        if (value[k] != '\\') {
            unescaped += value[k];
            continue;
        }
        if (++k == value.size()) {
            return std::nullopt;
        }
        switch (value[k]) {
            case 's':
                unescaped += ' ';
                break;
            case 'n':
                unescaped += '\n';
                break;
            case 't':
                unescaped += '\t';
                break;
            case 'r':
                unescaped += '\r';
                break;
            case '\\':
                unescaped += '\\';
                break;
            default:
                return std::nullopt;
        }
    }
    return unescaped;
}

// Reads an Exec value back: first the escapes of a string value, then the quoting of one
// argument, then "%%". Returns nothing when the value is not exactly one correctly quoted
// argument without field codes.
inline std::optional<std::string> DecodeExecArgument(std::string_view value) {
    const std::optional<std::string> decoded = DecodeStringValue(value);
    if (!decoded) {
        return std::nullopt;
    }
    const std::string& unescaped = *decoded;
    if (unescaped.size() < 2 || unescaped.front() != '"' || unescaped.back() != '"') {
        return std::nullopt;
    }
    const std::string_view inside = std::string_view(unescaped).substr(1, unescaped.size() - 2);
    const std::string_view reserved = "\"`$\\";
    std::string unquoted;
    for (std::size_t k = 0; k < inside.size(); ++k) {
        if (inside[k] == '\\') {
            if (++k == inside.size() || reserved.find(inside[k]) == std::string_view::npos) {
                return std::nullopt;
            }
        } else if (reserved.find(inside[k]) != std::string_view::npos) {
            return std::nullopt;  // unescaped: the argument would end here or be expanded
        }
        unquoted += inside[k];
    }
    std::string argument;
    for (std::size_t k = 0; k < unquoted.size(); ++k) {
        if (unquoted[k] == '%') {
            if (++k == unquoted.size() || unquoted[k] != '%') {
                return std::nullopt;  // a field code
            }
        }
        argument += unquoted[k];
    }
    return argument;
}

}  // namespace zarvo::test
