// Texts that name a clock time, made comparable whatever the time of the run.
#pragma once

#include <cctype>
#include <string>

namespace zarvo::test {

// `text` with every "dd:dd" (two digits, a colon, two digits) written as "HH:MM".
inline std::string MaskClockTimes(std::string text) {
    const auto digit = [&](std::size_t k) {
        return std::isdigit(static_cast<unsigned char>(text[k])) != 0;
    };
    for (std::size_t k = 0; k + 5 <= text.size(); ++k) {
        if (digit(k) && digit(k + 1) && text[k + 2] == ':' && digit(k + 3) && digit(k + 4)) {
            text.replace(k, 5, "HH:MM");
            k += 4;
        }
    }
    return text;
}

}  // namespace zarvo::test
