/*
 * Turns setting text into checked values: outer blanks are trimmed first, then the rest must be
 * acceptable as a whole, and an empty optional reports a refusal.
 */
#include "demo/setting_values.h"

#include <charconv>

namespace zarvo::demo {

std::string_view TrimBlanks(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

std::optional<int> ParseIntInRange(std::string_view text, int low, int high) {
    text = TrimBlanks(text);
    int value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // stop must reach the end, so "80x" is refused although 80 was parsed; a number too large for
    // int sets error.
    if (text.empty() || error != std::errc{} || stop != end || value < low || value > high) {
        return std::nullopt;
    }
    return value;
}

std::optional<std::string> NormalizePrefix(std::string_view prefix) {
    prefix = TrimBlanks(prefix);
    if (prefix.find_first_of(" \t\r\n?#") != std::string_view::npos) {
        return std::nullopt;
    }
    while (!prefix.empty() && prefix.back() == '/') {
        prefix.remove_suffix(1);
    }
    // Only the outer slashes go, so "//a//b/" becomes "/a//b".
    while (!prefix.empty() && prefix.front() == '/') {
        prefix.remove_prefix(1);
    }
    if (prefix.empty()) {
        return std::string{};
    }
    return "/" + std::string(prefix);
}

}  // namespace zarvo::demo
