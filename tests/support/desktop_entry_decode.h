// Reading desktop-entry values back the way a desktop environment does, written independently
// of the code that writes them, for the tests and the fuzzer of the start-at-logon entry.
#pragma once

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// Reads one quoted Exec argument whose string-value escapes are already undone: the quoting,
// then "%%". Returns nothing when it is not exactly one correctly quoted argument without
// field codes.
inline std::optional<std::string> DecodeQuotedArgument(std::string_view unescaped) {
    if (unescaped.size() < 2 || unescaped.front() != '"' || unescaped.back() != '"') {
        return std::nullopt;
    }
    const std::string_view inside = unescaped.substr(1, unescaped.size() - 2);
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

// Reads an Exec value of one argument back: first the escapes of a string value, then the
// quoting of one argument, then "%%".
inline std::optional<std::string> DecodeExecArgument(std::string_view value) {
    const std::optional<std::string> decoded = DecodeStringValue(value);
    if (!decoded) {
        return std::nullopt;
    }
    return DecodeQuotedArgument(*decoded);
}

// Reads an Exec value of several arguments back: the escapes of a string value, then arguments
// separated by single blanks, each either quoted (as DecodeQuotedArgument reads it) or plain
// (without reserved characters, quotes or field codes). Returns nothing when any argument is
// not one of the two.
inline std::optional<std::vector<std::string>> DecodeExecArguments(std::string_view value) {
    const std::optional<std::string> decoded = DecodeStringValue(value);
    if (!decoded) {
        return std::nullopt;
    }
    std::vector<std::string> arguments;
    std::string_view rest = *decoded;
    while (!rest.empty()) {
        std::size_t end = 0;
        if (rest.front() == '"') {
            // The closing quote is the first one without a backslash before it.
            for (end = 1; end < rest.size() && rest[end] != '"'; ++end) {
                end += rest[end] == '\\' ? 1 : 0;
            }
            if (end >= rest.size()) {
                return std::nullopt;
            }
            const std::optional<std::string> argument = DecodeQuotedArgument(rest.substr(0, ++end));
            if (!argument) {
                return std::nullopt;
            }
            arguments.push_back(*argument);
        } else {
            end = std::min(rest.find(' '), rest.size());
            const std::string_view plain = rest.substr(0, end);
            if (plain.find_first_of("\"`$\\%'\t\n\r") != std::string_view::npos) {
                return std::nullopt;
            }
            arguments.emplace_back(plain);
        }
        rest.remove_prefix(end);
        if (!rest.empty()) {
            if (rest.front() != ' ' || rest.size() == 1) {
                return std::nullopt;
            }
            rest.remove_prefix(1);
        }
    }
    return arguments;
}

}  // namespace zarvo::test
