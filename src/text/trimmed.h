// Text without the blanks around it. Header only, no Qt.
#pragma once

#include <string_view>

namespace zarvo {

// `text` without leading and trailing blanks (space, tab, line breaks, form feed, vertical tab).
inline std::string_view Trimmed(std::string_view text) {
    constexpr std::string_view kBlanks = " \t\n\v\f\r";
    const auto first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

}  // namespace zarvo
