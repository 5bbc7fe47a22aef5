/*
 * Turns the raw text of a request into a route and a pair of credentials, using functions that
 * share no state. A request target passes through PathOfTarget, which drops the query, before
 * MatchRoute compares it with the fixed paths and decodes the task id. Separately,
 * ParseBasicAuthorization unpacks the header value through DecodeBase64. Input that does not fit
 * gives nullopt, except that DecodePercentEscapes copies malformed escapes unchanged.
 */
#include "demo/request_parsing.h"

#include <cstdint>

#include "demo/setting_values.h"

namespace zarvo::demo {

namespace {

constexpr std::string_view kTaskPathStart = "/site/task/";
constexpr std::string_view kListFile = "list.xml";
constexpr std::string_view kReportSuffix = "/report.xml";

// Value of one base64 digit, or -1 for anything outside the alphabet.
int Base64DigitValue(char c) {
    if (c >= 'A' && c <= 'Z') {
        return c - 'A';
    }
    if (c >= 'a' && c <= 'z') {
        return c - 'a' + 26;
    }
    if (c >= '0' && c <= '9') {
        return c - '0' + 52;
    }
    if (c == '+') {
        return 62;
    }
    if (c == '/') {
        return 63;
    }
    return -1;
}

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace

// Collects six bits per digit and emits a byte whenever eight are ready. "TWE=" loses its padding,
// its three digits give 18 bits, and the result is "Ma" with two bits dropped. The amount of
// padding is not checked.
std::optional<std::string> DecodeBase64(std::string_view text) {
    while (!text.empty() && text.back() == '=') {
        text.remove_suffix(1);
    }
    std::string decoded;
    decoded.reserve(text.size() * 3 / 4);
    std::uint32_t bits = 0;
    int bitCount = 0;
    for (const char c : text) {
        const int value = Base64DigitValue(c);
        if (value < 0) {
            return std::nullopt;
        }
        // Old bits may shift out of the top without harm: at most twelve are still pending, and
        // the mask below removes those already emitted.
        bits = (bits << 6) | static_cast<std::uint32_t>(value);
        bitCount += 6;
        if (bitCount >= 8) {
            bitCount -= 8;
            decoded.push_back(static_cast<char>((bits >> bitCount) & 0xFF));
        }
    }
    // A single leftover digit carries fewer than eight bits: the group was cut off.
    if (bitCount >= 6) {
        return std::nullopt;
    }
    return decoded;
}

std::string DecodePercentEscapes(std::string_view text) {
    std::string decoded;
    decoded.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Needs two characters after the percent sign, so a trailing "%4" is copied as it is.
        // Output is not decoded again: "%2541" becomes "%41".
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = HexDigitValue(text[i + 1]);
            const int low = HexDigitValue(text[i + 2]);
            if (high >= 0 && low >= 0) {
                decoded.push_back(static_cast<char>(high * 16 + low));
                i += 2;
                continue;
            }
        }
        decoded.push_back(text[i]);
    }
    return decoded;
}

std::optional<Credentials> ParseBasicAuthorization(std::string_view headerValue) {
    headerValue = TrimBlanks(headerValue);
    const auto space = headerValue.find_first_of(" \t");
    if (space == std::string_view::npos ||
        !EqualsIgnoringAsciiCase(headerValue.substr(0, space), "Basic")) {
        return std::nullopt;
    }
    const auto userAndPassword = DecodeBase64(TrimBlanks(headerValue.substr(space)));
    if (!userAndPassword) {
        return std::nullopt;
    }
    // The first colon separates the two, so a password may contain colons: "demo:a:b" gives user
    // "demo" and password "a:b".
    const auto colon = userAndPassword->find(':');
    if (colon == std::string::npos) {
        return std::nullopt;
    }
    return Credentials{userAndPassword->substr(0, colon), userAndPassword->substr(colon + 1)};
}

std::string_view PathOfTarget(std::string_view target) {
    return target.substr(0, target.find_first_of("?#"));
}

std::optional<Route> MatchRoute(std::string_view rawPath, std::string_view prefix) {
    // An empty prefix matches every path. The comparison uses the raw path, before any escapes are
    // decoded.
    if (!rawPath.starts_with(prefix)) {
        return std::nullopt;
    }
    rawPath.remove_prefix(prefix.size());
    if (!rawPath.starts_with(kTaskPathStart)) {
        return std::nullopt;
    }
    rawPath.remove_prefix(kTaskPathStart.size());
    if (rawPath == kListFile) {
        return Route{Route::Kind::TaskList, {}};
    }
    // Strictly longer, so that a report path with an empty id is refused.
    if (rawPath.size() > kReportSuffix.size() && rawPath.ends_with(kReportSuffix)) {
        rawPath.remove_suffix(kReportSuffix.size());
        // Decoded only after the suffix is cut off, so an escaped slash inside an id cannot affect
        // the matching.
        return Route{Route::Kind::TaskReport, DecodePercentEscapes(rawPath)};
    }
    return std::nullopt;
}

}  // namespace zarvo::demo
