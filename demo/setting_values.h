// Checks for setting values that arrive as text, shared by the INI reader and the command line.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zarvo::demo {

inline constexpr int kMaxPort = 65535;
inline constexpr int kMaxDelayMs = 3'600'000;
inline constexpr int kMaxReportRows = 10'000;
inline constexpr int kMaxLargeTaskCount = 1'000'000;

// The fault names ParseFault accepts, for messages.
inline constexpr std::string_view kFaultNameList =
    "none, empty, cut, nonxml, gb18030, silent, oversized, trickle, endless, hugeheader, "
    "badchunked, reset, flapping";

// A whole decimal number within [low, high]; surrounding spaces are allowed.
std::optional<int> ParseIntInRange(std::string_view text, int low, int high);

// Brings a path prefix to the form the service matches against: "" or "/a/b" with a leading
// and no trailing slash ("api/" becomes "/api", "/" becomes ""). Returns nothing for prefixes
// that cannot appear in a request path, such as ones holding spaces, '?' or '#'.
std::optional<std::string> NormalizePrefix(std::string_view prefix);

// Leading and trailing spaces and tabs removed.
std::string_view TrimBlanks(std::string_view text);

}  // namespace zarvo::demo
