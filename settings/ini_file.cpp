/*
 * Cuts blanks, line breaks included, from both ends of a value; text made only of blanks comes
 * back empty.
 */
#include "settings/ini_file.h"

namespace zarvo {

std::string TrimmedValue(std::string_view text) {
    constexpr std::string_view kBlanks = " \t\n\v\f\r";
    const auto first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(kBlanks);
    return std::string(text.substr(first, last - first + 1));
}

}  // namespace zarvo
