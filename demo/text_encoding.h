// Re-encoding of documents for clients that must cope with non-UTF-8 servers.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zarvo::demo {

// Converts UTF-8 text to GB18030 with iconv. GB18030 covers all of Unicode, so this only fails
// for invalid UTF-8 input or when the C library lacks the converter.
std::optional<std::string> ConvertUtf8ToGb18030(std::string_view utf8);

}  // namespace zarvo::demo
