#include "settings/app_settings.h"

#include "settings/config_home.h"
#include "settings/private_file.h"
#include "text/tr_text.h"

#include <SimpleIni.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <system_error>

namespace zarvo {

namespace {

constexpr const char* kServiceSection = "Service";
constexpr const char* kApiBaseKey = "ApiBase";
constexpr const char* kAlertsSection = "Alerts";
constexpr const char* kStyleKey = "Style";
constexpr const char* kOnlyOnChangeKey = "OnlyOnChange";
constexpr const char* kRefreshSection = "Refresh";
constexpr const char* kTaskListMinutesKey = "TaskListMinutes";
constexpr const char* kReportsMinutesKey = "ReportsMinutes";
constexpr const char* kTimeoutSecondsKey = "TimeoutSeconds";
constexpr const char* kHistorySection = "History";
constexpr const char* kDaysKey = "Days";
constexpr const char* kAccountSection = "Account";
constexpr const char* kPasswordStoreKey = "PasswordStore";

// The settings file is read case-insensitively and written as "key=value".
class SettingsFile : public CSimpleIniA {
public:
    SettingsFile() : CSimpleIniA(/*isUtf8=*/true, /*multiKey=*/false, /*multiLine=*/false) {
        SetSpaces(false);
    }
};

std::string Trimmed(std::string_view text) {
    const char* blanks = " \t\n\v\f\r";
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(blanks);
    return std::string(text.substr(first, last - first + 1));
}

// The lambda takes unsigned char because tolower is undefined for negative values, which a plain
// char holds for UTF-8 bytes on many platforms.
std::string Lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           Lowered(std::string(text.substr(0, prefix.size()))) == Lowered(std::string(prefix));
}

// Refuses empty text, signs and inner blanks; from_chars alone would take a leading minus.
bool AllDigits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(),
                                        [](unsigned char c) { return std::isdigit(c) != 0; });
}

// The host and port part of an authority ("user@host:port"); empty when it is not well formed.
std::string HostProblem(std::string_view authority) {
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
        authority.remove_prefix(at + 1);
    }
    std::string_view host = authority;
    std::string_view port;
    if (authority.starts_with('[')) {
        const auto close = authority.find(']');
        if (close == std::string_view::npos) {
            return ZARVO_TR_NOOP("ApiBaseProblem", "服务地址的主机名不完整");
        }
        host = authority.substr(0, close + 1);
        const std::string_view rest = authority.substr(close + 1);
        if (!rest.empty() && !rest.starts_with(':')) {
            return ZARVO_TR_NOOP("ApiBaseProblem", "服务地址的主机名不完整");
        }
        port = rest.empty() ? rest : rest.substr(1);
        if (host.size() <= 2) {
            return ZARVO_TR_NOOP("ApiBaseProblem", "服务地址缺少主机名");
        }
    } else if (const auto colon = authority.find(':'); colon != std::string_view::npos) {
        host = authority.substr(0, colon);
        port = authority.substr(colon + 1);
        if (port.empty()) {
            return ZARVO_TR_NOOP("ApiBaseProblem", "服务地址的端口号不正确");
        }
    }
    if (host.empty()) {
        return ZARVO_TR_NOOP("ApiBaseProblem", "服务地址缺少主机名");
    }
    if (!port.empty() || authority.ends_with(':')) {
        int number = 0;
        const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), number);
        if (!AllDigits(port) || error != std::errc() || end != port.data() + port.size() ||
            number < 1 || number > 65535) {
            return ZARVO_TR_NOOP("ApiBaseProblem", "服务地址的端口号不正确");
        }
    }
    return {};
}

// A whole number from `min` to `max`, or nothing.
std::optional<int> ParseWholeNumber(const std::string& text, int min, int max) {
    if (!AllDigits(text)) {
        return std::nullopt;
    }
    int number = 0;
    // A run of digits too long for int makes from_chars report an error, so "99999999999" gives
    // nothing rather than a wrapped number.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc() || end != text.data() + text.size() || number < min || number > max) {
        return std::nullopt;
    }
    return number;
}

std::optional<bool> ParseFlag(const std::string& text) {
    const std::string word = Lowered(text);
    if (word == "true" || word == "yes" || word == "on" || word == "1") {
        return true;
    }
    if (word == "false" || word == "no" || word == "off" || word == "0") {
        return false;
    }
    return std::nullopt;
}

std::optional<AlertStyle> ParseStyle(const std::string& text) {
    const std::string word = Lowered(text);
    if (word == "box") {
        return AlertStyle::Box;
    }
    if (word == "notification") {
        return AlertStyle::Notification;
    }
    if (word == "both") {
        return AlertStyle::Both;
    }
    return std::nullopt;
}

std::optional<PasswordStore> ParsePasswordStore(const std::string& text) {
    const std::string word = Lowered(text);
    if (word == "file") {
        return PasswordStore::File;
    }
    if (word == "keyring") {
        return PasswordStore::Keyring;
    }
    return std::nullopt;
}

const char* PasswordStoreName(PasswordStore store) {
    return store == PasswordStore::Keyring ? "keyring" : "file";
}

const char* StyleName(AlertStyle style) {
    switch (style) {
        case AlertStyle::Notification:
            return "notification";
        case AlertStyle::Both:
            return "both";
        case AlertStyle::Box:
            break;
    }
    return "box";
}

// Reads the keys of one settings file, reporting each value it cannot use.
class SettingsReader {
public:
    // Keeps references, so the file, its path and the stream must outlive the reader.
    SettingsReader(const SettingsFile& ini, const std::filesystem::path& file,
                   std::ostream& diagnostics)
        : ini_(ini), file_(file), diagnostics_(diagnostics) {}

    // Sets `target` from the key when present and `parse` accepts it.
    template <typename Value, typename Parse>
    void read(const char* section, const char* key, Value& target, Parse parse,
              std::string_view expected) {
        const char* raw = ini_.GetValue(section, key, nullptr);
        if (!raw) {
            return;
        }
        const std::string text = Trimmed(raw);
        if (const std::optional<Value> value = parse(text)) {
            target = *value;
            return;
        }
        diagnostics_ << file_.string() << ": [" << section << "] " << key << "=\"" << text
                     << "\" is not " << expected << "; the default is used\n";
    }

private:
    const SettingsFile& ini_;
    const std::filesystem::path& file_;
    std::ostream& diagnostics_;
};

std::optional<std::string> ParseApiBase(const std::string& text) {
    if (!IsValidApiBase(text)) {
        return std::nullopt;
    }
    return TrimApiBase(text);
}

void ReadSettingsFile(const std::filesystem::path& file, AppSettings& settings,
                      std::ostream& diagnostics) {
    std::error_code error;
    if (!std::filesystem::exists(file, error)) {
        return;
    }
    SettingsFile ini;
    if (!std::filesystem::is_regular_file(file, error) || ini.LoadFile(file.c_str()) < 0) {
        diagnostics << file.string() << ": cannot be read; the defaults are used\n";
        return;
    }
    SettingsReader reader(ini, file, diagnostics);
    reader.read(kServiceSection, kApiBaseKey, settings.apiBase, ParseApiBase,
                "an http or https URL with a host");
    reader.read(kAlertsSection, kStyleKey, settings.alertStyle, ParseStyle,
                "box, notification or both");
    reader.read(kAlertsSection, kOnlyOnChangeKey, settings.alertOnlyOnChange, ParseFlag,
                "true or false");
    reader.read(
        kRefreshSection, kTaskListMinutesKey, settings.taskListMinutes,
        [](const std::string& text) {
            return ParseWholeNumber(text, kMinTaskListMinutes, kMaxRefreshMinutes);
        },
        "a whole number of minutes from 1 to 1440");
    reader.read(
        kRefreshSection, kReportsMinutesKey, settings.reportsMinutes,
        [](const std::string& text) {
            return ParseWholeNumber(text, kMinReportsMinutes, kMaxRefreshMinutes);
        },
        "a whole number of minutes from 5 to 1440");
    reader.read(
        kRefreshSection, kTimeoutSecondsKey, settings.timeoutSeconds,
        [](const std::string& text) {
            return ParseWholeNumber(text, kMinTimeoutSeconds, kMaxTimeoutSeconds);
        },
        "a whole number of seconds from 10 to 600");
    reader.read(
        kHistorySection, kDaysKey, settings.historyDays,
        [](const std::string& text) {
            return ParseWholeNumber(text, kMinHistoryDays, kMaxHistoryDays);
        },
        "a whole number of days from 1 to 36500");
    reader.read(kAccountSection, kPasswordStoreKey, settings.passwordStore, ParsePasswordStore,
                "file or keyring");
}

}  // namespace

bool ShowsBoxes(AlertStyle style) {
    return style == AlertStyle::Box || style == AlertStyle::Both;
}

bool SendsNotifications(AlertStyle style) {
    return style == AlertStyle::Notification || style == AlertStyle::Both;
}

// Removes each trailing slash, not just one; a path appended with its own slash would otherwise
// double it. Text made only of slashes becomes empty.
std::string TrimApiBase(std::string base) {
    while (!base.empty() && base.back() == '/') {
        base.pop_back();
    }
    return base;
}

std::string ApiBaseProblem(std::string_view text) {
    if (text.empty()) {
        return ZARVO_TR_NOOP("ApiBaseProblem",
                             "请填写服务地址，例如 http://monitor.example:8080/api");
    }
    if (std::any_of(text.begin(), text.end(),
                    [](unsigned char c) { return c <= ' ' || c == 0x7F; })) {
        return ZARVO_TR_NOOP("ApiBaseProblem", "服务地址不能包含空格或控制字符");
    }
    std::string_view rest;
    if (StartsWithNoCase(text, "http://")) {
        rest = text.substr(7);
    } else if (StartsWithNoCase(text, "https://")) {
        rest = text.substr(8);
    } else {
        return ZARVO_TR_NOOP("ApiBaseProblem", "服务地址必须以 http:// 或 https:// 开头");
    }
    if (rest.find_first_of("?#") != std::string_view::npos) {
        return ZARVO_TR_NOOP("ApiBaseProblem", "服务地址不能包含 ? 或 #");
    }
    return HostProblem(rest.substr(0, rest.find('/')));
}

std::filesystem::path DefaultAppSettingsFile() {
    return UserConfigHome() / "zarvo" / "zarvo.conf";
}

AppSettings LoadAppSettings(const std::filesystem::path& file, const char* apiBaseOverride,
                            std::ostream& diagnostics) {
    AppSettings settings;
    ReadSettingsFile(file, settings, diagnostics);
    // The override is taken as it is, as it always was: it is for tests and the demo, and
    // whatever it names fails at the first transfer when it is not an address.
    if (apiBaseOverride && *apiBaseOverride) {
        settings.apiBase = TrimApiBase(apiBaseOverride);
    }
    return settings;
}

AppSettings LoadAppSettings(const std::filesystem::path& file, const char* apiBaseOverride) {
    return LoadAppSettings(file, apiBaseOverride, std::cerr);
}

AppSettings LoadAppSettings() {
    AppSettings settings = LoadAppSettings(DefaultAppSettingsFile(), std::getenv("ZARVO_API_BASE"));
    // Only this overload sets the key; the others leave it at kDefaultScrambleKey, and
    // SaveAppSettings does not write it.
    settings.scrambleKey = ScrambleKey();
    return settings;
}

bool SaveAppSettings(const std::filesystem::path& file, const AppSettings& settings) {
    SettingsFile ini;
    std::error_code error;
    if (std::filesystem::exists(file, error)) {
        // Only a regular file is read: a folder or a pipe in its place is nothing to keep, and
        // the INI reader would size its buffer from a folder's offset or wait on a pipe for ever.
        if (!std::filesystem::is_regular_file(file, error) || ini.LoadFile(file.c_str()) < 0) {
            return false;  // writing now would lose whatever the unreadable file holds
        }
    }
    ini.SetValue(kServiceSection, kApiBaseKey, TrimApiBase(settings.apiBase).c_str());
    ini.SetValue(kAlertsSection, kStyleKey, StyleName(settings.alertStyle));
    ini.SetValue(kAlertsSection, kOnlyOnChangeKey, settings.alertOnlyOnChange ? "true" : "false");
    ini.SetValue(kRefreshSection, kTaskListMinutesKey,
                 std::to_string(settings.taskListMinutes).c_str());
    ini.SetValue(kRefreshSection, kReportsMinutesKey,
                 std::to_string(settings.reportsMinutes).c_str());
    ini.SetValue(kRefreshSection, kTimeoutSecondsKey,
                 std::to_string(settings.timeoutSeconds).c_str());
    ini.SetValue(kHistorySection, kDaysKey, std::to_string(settings.historyDays).c_str());
    ini.SetValue(kAccountSection, kPasswordStoreKey, PasswordStoreName(settings.passwordStore));
    std::string content;
    if (ini.Save(content) < 0) {
        return false;
    }
    if (file.has_parent_path()) {
        std::filesystem::create_directories(file.parent_path(), error);
        if (error) {
            return false;
        }
    }
    return WritePrivateFileAtomically(file, content);
}

}  // namespace zarvo
