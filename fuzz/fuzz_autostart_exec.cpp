// The Exec value of the autostart entry: any program path, quoted and escaped, must decode back
// to exactly that path the way a desktop environment reads it, and stay on one line.
#include "fuzz/fuzz_support.h"
#include "settings/autostart.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace {

using zarvo::fuzz::Check;

// Reads an Exec value back as a desktop environment does, independently of the library (the
// same decoder as tests/settings_autostart_test.cpp): first the escapes of a string value,
// then the quoting of one argument, then "%%". Returns nothing when the value is not exactly
// one correctly quoted argument without field codes.
std::optional<std::string> DecodeExecArgument(std::string_view value) {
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

std::size_t LineBreaks(std::string_view text) {
    std::size_t count = 0;
    for (const char c : text) {
        count += c == '\n' || c == '\r';
    }
    return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string program(zarvo::fuzz::BytesOf(data, size));
    const std::string value = zarvo::DesktopExecValue(program);
    Check(LineBreaks(value) == 0, "the Exec value holds a line break");
    Check(DecodeExecArgument(value) == program, "the Exec value does not decode to the path");

    const std::string entry = zarvo::AutostartEntry(program);
    Check(LineBreaks(entry) == LineBreaks(zarvo::AutostartEntry("/usr/bin/Zarvo")),
          "a path changed the number of lines of the entry");
    Check(entry.find("\nExec=" + value + "\n") != std::string::npos,
          "the entry does not carry the Exec value on a line of its own");
    return 0;
}
