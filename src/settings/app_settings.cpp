#include "settings/app_settings.h"

#include "settings/config_home.h"
#include "settings/ini_file.h"
#include "settings/private_file.h"
#include "storage/folder_lock.h"
#include "storage/private_paths.h"
#include "text/tr_text.h"
#include "text/trimmed.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstddef>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

namespace zarvo {

namespace {

// A key of the settings file, in its section.
struct Key {
    const char* section;
    const char* name;
};

constexpr Key kApiBaseKey{"Service", "ApiBase"};
constexpr Key kStyleKey{"Alerts", "Style"};
constexpr Key kOnlyOnChangeKey{"Alerts", "OnlyOnChange"};
constexpr Key kSoundKey{"Alerts", "Sound"};
constexpr Key kSoundFileKey{"Alerts", "SoundFile"};
constexpr Key kRepeatSoundKey{"Alerts", "RepeatSoundMinutes"};
constexpr Key kTaskListMinutesKey{"Refresh", "TaskListMinutes"};
constexpr Key kReportsMinutesKey{"Refresh", "ReportsMinutes"};
constexpr Key kTimeoutSecondsKey{"Refresh", "TimeoutSeconds"};
constexpr Key kDaysKey{"History", "Days"};
constexpr Key kPasswordStoreKey{"Account", "PasswordStore"};
constexpr Key kAvailabilityColumnKey{"Window", "AvailabilityColumn"};

// The settings file is read case-insensitively.
using SettingsFile = IniFile;

void SetValue(SettingsFile& ini, Key key, const std::string& value) {
    ini.SetValue(key.section, key.name, value.c_str());
}

std::string Lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool AllDigits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(),
                                        [](unsigned char c) { return std::isdigit(c) != 0; });
}

struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using ParsedUrl = std::unique_ptr<CURLU, UrlDeleter>;

// One part of a parsed URL; empty when it has none.
std::string UrlPart(CURLU* url, CURLUPart part) {
    char* text = nullptr;
    if (curl_url_get(url, part, &text, 0) != CURLUE_OK || !text) {
        return {};
    }
    std::string value(text);
    curl_free(text);
    return value;
}

// Why libcurl could not parse an address, in words for the user.
std::string ParseProblem(CURLUcode code) {
    switch (code) {
        case CURLUE_NO_HOST:
            return ZARVO_TR_NOOP("ApiBaseProblem", "服务地址缺少主机名");
        case CURLUE_BAD_IPV6:
            return ZARVO_TR_NOOP("ApiBaseProblem", "服务地址的主机名不完整");
        case CURLUE_BAD_HOSTNAME:
            return ZARVO_TR_NOOP("ApiBaseProblem", "服务地址的主机名不正确");
        case CURLUE_BAD_PORT_NUMBER:
            return ZARVO_TR_NOOP("ApiBaseProblem", "服务地址的端口号不正确");
        case CURLUE_BAD_SCHEME:
        case CURLUE_BAD_SLASHES:
        case CURLUE_UNSUPPORTED_SCHEME:
            return ZARVO_TR_NOOP("ApiBaseProblem", "服务地址必须以 http:// 或 https:// 开头");
        default:
            return ZARVO_TR_NOOP("ApiBaseProblem", "服务地址的格式不正确");
    }
}

// What is wrong with an address libcurl parsed into `url`. libcurl takes one to three slashes
// after the scheme, an empty port and port 0; an address has exactly two, then a host, and a
// port, when it names one, from 1 to 65535.
std::string ParsedProblem(std::string_view text, CURLU* url) {
    const std::string scheme = UrlPart(url, CURLUPART_SCHEME);
    if ((scheme != "http" && scheme != "https") || text.substr(scheme.size(), 3) != "://") {
        return ZARVO_TR_NOOP("ApiBaseProblem", "服务地址必须以 http:// 或 https:// 开头");
    }
    // A path is appended to the address: a query or fragment would swallow it.
    if (text.find_first_of("?#") != std::string_view::npos) {
        return ZARVO_TR_NOOP("ApiBaseProblem", "服务地址不能包含 ? 或 #");
    }
    const std::string_view rest = text.substr(scheme.size() + 3);
    if (rest.starts_with('/') || UrlPart(url, CURLUPART_HOST).empty()) {
        return ZARVO_TR_NOOP("ApiBaseProblem", "服务地址缺少主机名");
    }
    if (rest.substr(0, rest.find('/')).ends_with(':') || UrlPart(url, CURLUPART_PORT) == "0") {
        return ZARVO_TR_NOOP("ApiBaseProblem", "服务地址的端口号不正确");
    }
    return {};
}

// A whole number from `min` to `max`, or nothing.
std::optional<int> ParseWholeNumber(const std::string& text, int min, int max) {
    if (!AllDigits(text)) {
        return std::nullopt;
    }
    int number = 0;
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

// The word the settings file uses for each value of a setting; the first is the default.
template <typename Value>
struct Word {
    Value value;
    const char* text;
};

constexpr Word<AlertStyle> kStyleWords[] = {{AlertStyle::Box, "box"},
                                            {AlertStyle::Notification, "notification"},
                                            {AlertStyle::Both, "both"}};
constexpr Word<PasswordStore> kPasswordStoreWords[] = {{PasswordStore::File, "file"},
                                                       {PasswordStore::Keyring, "keyring"}};

// The value `text` names, in any case.
template <typename Value, std::size_t count>
std::optional<Value> ParseWord(const std::string& text, const Word<Value> (&words)[count]) {
    const std::string lowered = Lowered(text);
    for (const Word<Value>& word : words) {
        if (lowered == word.text) {
            return word.value;
        }
    }
    return std::nullopt;
}

template <typename Value, std::size_t count>
const char* WordOf(Value value, const Word<Value> (&words)[count]) {
    for (const Word<Value>& word : words) {
        if (word.value == value) {
            return word.text;
        }
    }
    return words[0].text;
}

std::optional<AlertStyle> ParseStyle(const std::string& text) {
    return ParseWord(text, kStyleWords);
}

std::optional<PasswordStore> ParsePasswordStore(const std::string& text) {
    return ParseWord(text, kPasswordStoreWords);
}

// Reads the keys of one settings file, reporting each value it cannot use.
class SettingsReader {
public:
    SettingsReader(const SettingsFile& ini, const std::filesystem::path& file,
                   std::ostream& diagnostics)
        : m_ini(ini), m_file(file), m_diagnostics(diagnostics) {}

    // Sets `target` from the key when present and `parse` accepts it.
    template <typename Value, typename Parse>
    void read(Key key, Value& target, Parse parse, std::string_view expected) {
        const char* raw = m_ini.GetValue(key.section, key.name, nullptr);
        if (!raw) {
            return;
        }
        const std::string text(Trimmed(raw));
        if (const std::optional<Value> value = parse(text)) {
            target = *value;
            return;
        }
        m_diagnostics << m_file.string() << ": [" << key.section << "] " << key.name << "=\""
                      << text << "\" is not " << expected << "; the default is used\n";
    }

    // Sets `target` from the key when it is a whole number of `unit` from `min` to `max`.
    void readWholeNumber(Key key, int& target, int min, int max, std::string_view unit) {
        read(
            key, target,
            [min, max](const std::string& text) { return ParseWholeNumber(text, min, max); },
            "a whole number of " + std::string(unit) + " from " + std::to_string(min) + " to " +
                std::to_string(max));
    }

private:
    const SettingsFile& m_ini;
    const std::filesystem::path& m_file;
    std::ostream& m_diagnostics;
};

std::optional<std::string> ParseApiBase(const std::string& text) {
    if (!IsValidApiBase(text)) {
        return std::nullopt;
    }
    return TrimApiBase(text);
}

// The sections of the further accounts: "Account <n>", n from 2 to kLastAccountNumber, read in the
// order of n.
constexpr std::string_view kAccountSectionPrefix = "Account ";
constexpr int kFirstAccountNumber = 2;
constexpr const char* kAccountUserNameKey = "UserName";
constexpr const char* kAccountApiBaseKey = "ApiBase";
constexpr const char* kAccountEnabledKey = "Enabled";

std::string AccountSection(int number) {
    return std::string(kAccountSectionPrefix) + std::to_string(number);
}

// What follows "Account " in a section's name, or nothing when it does not begin so.
std::optional<std::string> AccountSectionSuffix(std::string_view name) {
    if (name.size() <= kAccountSectionPrefix.size() ||
        Lowered(std::string(name.substr(0, kAccountSectionPrefix.size()))) !=
            Lowered(std::string(kAccountSectionPrefix))) {
        return std::nullopt;
    }
    return std::string(name.substr(kAccountSectionPrefix.size()));
}

// The number of an account section's name, or nothing for any other section.
std::optional<int> AccountSectionNumber(std::string_view name) {
    const std::optional<std::string> suffix = AccountSectionSuffix(name);
    if (!suffix) {
        return std::nullopt;
    }
    return ParseWholeNumber(*suffix, kFirstAccountNumber, kLastAccountNumber);
}

// Whether a section is numbered as an account's but beyond the last number read.
bool NumberedBeyondTheLastAccount(std::string_view name) {
    const std::optional<std::string> suffix = AccountSectionSuffix(name);
    return suffix && AllDigits(*suffix) && !ParseWholeNumber(*suffix, 0, kLastAccountNumber);
}

// The account sections in the file, by number.
std::vector<std::pair<int, std::string>> AccountSections(const SettingsFile& ini) {
    SettingsFile::TNamesDepend names;
    ini.GetAllSections(names);
    std::vector<std::pair<int, std::string>> sections;
    for (const auto& name : names) {
        if (const std::optional<int> number = AccountSectionNumber(name.pItem)) {
            sections.emplace_back(*number, name.pItem);
        }
    }
    std::sort(sections.begin(), sections.end());
    return sections;
}

// The further accounts. One without a user name, or the same as one before it, is left out; one
// whose address cannot be used keeps it and is not monitored, as its password must never go to
// the main account's address instead. The sections beyond the first kMaxFurtherAccounts accounts,
// and those numbered beyond kLastAccountNumber, are left out with one line for them all.
void ReadAccounts(const SettingsFile& ini, const std::filesystem::path& file, AppSettings& settings,
                  std::ostream& diagnostics) {
    std::vector<std::string> leftOut;
    for (const auto& numbered : AccountSections(ini)) {
        const std::string& section = numbered.second;
        if (settings.accounts.size() >= static_cast<std::size_t>(kMaxFurtherAccounts)) {
            leftOut.push_back(section);
            continue;
        }
        const auto value = [&](const char* key) {
            return std::string(Trimmed(ini.GetValue(section.c_str(), key, "")));
        };
        const auto report = [&](std::string_view what) {
            diagnostics << file.string() << ": [" << section << "] " << what << '\n';
        };
        FurtherAccount account{.userName = value(kAccountUserNameKey),
                               .apiBase = TrimApiBase(value(kAccountApiBaseKey))};
        if (account.userName.empty()) {
            report("has no UserName; the account is left out");
            continue;
        }
        const std::string enabled = value(kAccountEnabledKey);
        if (const std::optional<bool> flag = ParseFlag(enabled)) {
            account.enabled = *flag;
        } else if (!enabled.empty()) {
            report("Enabled=\"" + enabled + "\" is not true or false; the default is used");
        }
        if (!account.apiBase.empty() && !IsValidApiBase(account.apiBase)) {
            report("ApiBase=\"" + account.apiBase +
                   "\" is not an http or https URL with a host; the account is not monitored");
            account.enabled = false;
        }
        if (std::any_of(
                settings.accounts.begin(), settings.accounts.end(),
                [&](const FurtherAccount& known) { return IsSameAccount(known, account); })) {
            report("repeats an account listed before it; it is left out");
            continue;
        }
        settings.accounts.push_back(std::move(account));
    }
    SettingsFile::TNamesDepend names;
    ini.GetAllSections(names);
    names.sort(SettingsFile::Entry::LoadOrder());
    for (const auto& name : names) {
        if (NumberedBeyondTheLastAccount(name.pItem)) {
            leftOut.emplace_back(name.pItem);
        }
    }
    if (!leftOut.empty()) {
        diagnostics << file.string() << ": [" << leftOut.front() << "]"
                    << (leftOut.size() > 1 ? " and the " + std::to_string(leftOut.size() - 1) +
                                                 " account sections after it are left out"
                                           : std::string(" is left out"))
                    << ": at most " << kMaxFurtherAccounts << " further accounts, numbered "
                    << kFirstAccountNumber << " to " << kLastAccountNumber << ", are monitored\n";
    }
}

bool HasLineBreak(const FurtherAccount& account) {
    // A line break would end the value and let the rest pose as further keys or sections.
    return (account.userName + account.apiBase).find_first_of("\r\n") != std::string::npos;
}

void SetAccountKeys(SettingsFile& ini, const std::string& section, const FurtherAccount& account) {
    ini.SetValue(section.c_str(), kAccountUserNameKey, account.userName.c_str());
    ini.SetValue(section.c_str(), kAccountApiBaseKey, TrimApiBase(account.apiBase).c_str());
    ini.SetValue(section.c_str(), kAccountEnabledKey, account.enabled ? "true" : "false");
}

// Writes the accounts into sections 2, 3, ... (keeping any other key of a section that stays)
// and takes out the account sections beyond them.
bool WriteAccounts(SettingsFile& ini, const std::vector<FurtherAccount>& accounts) {
    if (std::any_of(accounts.begin(), accounts.end(), HasLineBreak)) {
        return false;
    }
    const int end = kFirstAccountNumber + static_cast<int>(accounts.size());
    for (const auto& [number, section] : AccountSections(ini)) {
        if (number >= end) {
            ini.Delete(section.c_str(), nullptr);
        }
    }
    int number = kFirstAccountNumber;
    for (const FurtherAccount& account : accounts) {
        SetAccountKeys(ini, AccountSection(number++), account);
    }
    return true;
}

// One account section as the merge carries it: the file's section it comes from (none for an
// account added now), the account it names, and what this save writes into it.
struct AccountEntry {
    std::optional<std::pair<int, std::string>> source;  // its number and name in the file
    std::optional<FurtherAccount> named;                // none: no user name
    bool repeat = false;  // names an account named before it, and is left out when read
    std::optional<FurtherAccount> written;
};

std::vector<AccountEntry> AccountEntries(const SettingsFile& ini) {
    std::vector<AccountEntry> entries;
    for (const auto& numbered : AccountSections(ini)) {
        const auto value = [&](const char* key) {
            return std::string(Trimmed(ini.GetValue(numbered.second.c_str(), key, "")));
        };
        AccountEntry entry{.source = numbered};
        const FurtherAccount account{.userName = value(kAccountUserNameKey),
                                     .apiBase = TrimApiBase(value(kAccountApiBaseKey))};
        if (!account.userName.empty()) {
            entry.named = account;
            entry.repeat =
                std::any_of(entries.begin(), entries.end(), [&](const AccountEntry& known) {
                    return known.named && IsSameAccount(*known.named, account);
                });
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

std::vector<AccountEntry>::iterator EntryOf(std::vector<AccountEntry>& entries,
                                            const FurtherAccount& account) {
    return std::find_if(entries.begin(), entries.end(), [&](const AccountEntry& entry) {
        return entry.named && !entry.repeat && IsSameAccount(*entry.named, account);
    });
}

bool Lists(const std::vector<FurtherAccount>& accounts, const FurtherAccount& account) {
    return std::any_of(accounts.begin(), accounts.end(),
                       [&](const FurtherAccount& a) { return IsSameAccount(a, account); });
}

// Where an account added now goes among the file's: after the account it follows in `after`,
// else before the one it precedes there, else at the end.
std::vector<AccountEntry>::iterator PlaceOfNew(std::vector<AccountEntry>& entries,
                                               const std::vector<FurtherAccount>& after,
                                               std::size_t index) {
    for (std::size_t i = index; i-- > 0;) {
        if (const auto found = EntryOf(entries, after[i]); found != entries.end()) {
            return found + 1;
        }
    }
    for (std::size_t i = index + 1; i < after.size(); ++i) {
        if (const auto found = EntryOf(entries, after[i]); found != entries.end()) {
            return found;
        }
    }
    return entries.end();
}

// Changes in the file's account sections only what this save changed from `before` to `after`:
// a removed account's section goes, an edited one's section takes the new values, an added one
// gets a section (or takes over the file's section of that account). Every other section stays
// as the file has it now, with what another Zarvo or a hand edit put there meanwhile: an account
// another Zarvo removed is not brought back, one it added is kept. The sections are numbered
// 2, 3, ... in their order; a section that keeps its number stays where it is in the file.
bool MergeAccounts(SettingsFile& ini, const std::vector<FurtherAccount>& before,
                   const std::vector<FurtherAccount>& after) {
    if (std::any_of(after.begin(), after.end(), HasLineBreak)) {
        return false;
    }
    std::vector<AccountEntry> entries = AccountEntries(ini);
    std::vector<std::string> removed;
    for (const FurtherAccount& old : before) {
        if (!Lists(after, old)) {
            // Its repeats go too: one of them would be read as the account next time.
            std::erase_if(entries, [&](const AccountEntry& entry) {
                const bool goes = entry.source && entry.named && IsSameAccount(*entry.named, old);
                if (goes) {
                    removed.push_back(entry.source->second);
                }
                return goes;
            });
        }
    }
    for (std::size_t i = 0; i < after.size(); ++i) {
        const FurtherAccount& account = after[i];
        const auto old = std::find_if(before.begin(), before.end(), [&](const FurtherAccount& a) {
            return IsSameAccount(a, account);
        });
        const auto found = EntryOf(entries, account);
        if (old != before.end()) {
            // Kept as it was: the file's section stays as it is; edited: its section, when
            // it still has one, takes the new values.
            if (*old != account && found != entries.end()) {
                found->written = account;
            }
        } else if (found != entries.end()) {
            found->written = account;  // added here and by another Zarvo alike
        } else {
            entries.insert(PlaceOfNew(entries, after, i),
                           AccountEntry{.named = account, .written = account});
        }
    }
    // The sections' keys as the file has them, before any is renumbered.
    std::vector<std::vector<std::pair<std::string, std::string>>> keys(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (!entries[i].source) {
            continue;
        }
        SettingsFile::TNamesDepend names;
        ini.GetAllKeys(entries[i].source->second.c_str(), names);
        names.sort(SettingsFile::Entry::LoadOrder());
        for (const auto& name : names) {
            keys[i].emplace_back(name.pItem,
                                 ini.GetValue(entries[i].source->second.c_str(), name.pItem, ""));
        }
    }
    const auto keepsItsSection = [&](std::size_t i) {
        return entries[i].source &&
               Lowered(entries[i].source->second) ==
                   Lowered(AccountSection(kFirstAccountNumber + static_cast<int>(i)));
    };
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].source && !keepsItsSection(i)) {
            removed.push_back(entries[i].source->second);
        }
    }
    for (const std::string& section : removed) {
        ini.Delete(section.c_str(), nullptr);
    }
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::string section = keepsItsSection(i)
                                        ? entries[i].source->second
                                        : AccountSection(kFirstAccountNumber + static_cast<int>(i));
        if (!keepsItsSection(i)) {
            for (const auto& [key, value] : keys[i]) {
                ini.SetValue(section.c_str(), key.c_str(), value.c_str());
            }
        }
        if (entries[i].written) {
            SetAccountKeys(ini, section, *entries[i].written);
        }
    }
    return true;
}

void ReadSettingsFile(const std::filesystem::path& file, AppSettings& settings,
                      std::ostream& diagnostics) {
    SettingsFile ini;
    switch (LoadIniFile(file, ini)) {
        case IniLoad::Missing:
            return;
        case IniLoad::Unreadable:
            diagnostics << file.string() << ": cannot be read; the defaults are used\n";
            return;
        case IniLoad::Loaded:
            break;
    }
    SettingsReader reader(ini, file, diagnostics);
    reader.read(kApiBaseKey, settings.apiBase, ParseApiBase, "an http or https URL with a host");
    reader.read(kStyleKey, settings.alertStyle, ParseStyle, "box, notification or both");
    reader.read(kOnlyOnChangeKey, settings.alertOnlyOnChange, ParseFlag, "true or false");
    reader.read(kSoundKey, settings.sound, ParseFlag, "on or off");
    reader.read(
        kSoundFileKey, settings.soundFile,
        [](const std::string& text) { return std::optional<std::string>(text); }, "a file");
    reader.readWholeNumber(kRepeatSoundKey, settings.repeatSoundMinutes, 0, kMaxRepeatSoundMinutes,
                           "minutes");
    reader.readWholeNumber(kTaskListMinutesKey, settings.taskListMinutes, kMinTaskListMinutes,
                           kMaxRefreshMinutes, "minutes");
    reader.readWholeNumber(kReportsMinutesKey, settings.reportsMinutes, kMinReportsMinutes,
                           kMaxRefreshMinutes, "minutes");
    reader.readWholeNumber(kTimeoutSecondsKey, settings.timeoutSeconds, kMinTimeoutSeconds,
                           kMaxTimeoutSeconds, "seconds");
    reader.readWholeNumber(kDaysKey, settings.historyDays, kMinHistoryDays, kMaxHistoryDays,
                           "days");
    reader.read(kPasswordStoreKey, settings.passwordStore, ParsePasswordStore, "file or keyring");
    reader.read(kAvailabilityColumnKey, settings.availabilityColumn, ParseFlag, "true or false");
    ReadAccounts(ini, file, settings, diagnostics);
}

}  // namespace

bool ShowsBoxes(AlertStyle style) {
    return style == AlertStyle::Box || style == AlertStyle::Both;
}

bool SendsNotifications(AlertStyle style) {
    return style == AlertStyle::Notification || style == AlertStyle::Both;
}

std::string EffectiveApiBase(const AppSettings& settings, const FurtherAccount& account) {
    return account.apiBase.empty() ? settings.apiBase : account.apiBase;
}

bool IsSameAccount(const FurtherAccount& a, const FurtherAccount& b) {
    return a.userName == b.userName && TrimApiBase(a.apiBase) == TrimApiBase(b.apiBase);
}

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
    const ParsedUrl url(curl_url());
    if (!url) {
        return ZARVO_TR_NOOP("ApiBaseProblem", "服务地址的格式不正确");
    }
    const std::string address(text);
    if (const CURLUcode code = curl_url_set(url.get(), CURLUPART_URL, address.c_str(), 0);
        code != CURLUE_OK) {
        return ParseProblem(code);
    }
    return ParsedProblem(text, url.get());
}

bool SendsPasswordInClear(std::string_view apiBase) {
    if (!IsValidApiBase(apiBase)) {
        return false;
    }
    const ParsedUrl url(curl_url());
    const std::string address(apiBase);
    if (!url || curl_url_set(url.get(), CURLUPART_URL, address.c_str(), 0) != CURLUE_OK) {
        return false;
    }
    std::string scheme = UrlPart(url.get(), CURLUPART_SCHEME);
    std::string host = UrlPart(url.get(), CURLUPART_HOST);
    const auto lower = [](std::string& text) {
        std::transform(text.begin(), text.end(), text.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    };
    lower(scheme);
    lower(host);
    if (scheme != "http") {
        return false;
    }
    while (host.ends_with('.')) {
        host.pop_back();  // "localhost." is localhost
    }
    in_addr ipv4{};
    const bool loopback4 =
        ::inet_pton(AF_INET, host.c_str(), &ipv4) == 1 && (ntohl(ipv4.s_addr) >> 24) == 127;
    const bool local =
        host == "localhost" || host.ends_with(".localhost") || loopback4 || host == "[::1]";
    return !local;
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
    settings.scrambleKey = ScrambleKey();
    return settings;
}

namespace {

// Every key the settings write, with its value for `settings`, in the file's order.
std::vector<std::pair<Key, std::string>> ValuesOf(const AppSettings& settings) {
    return {
        {kApiBaseKey, TrimApiBase(settings.apiBase)},
        {kStyleKey, WordOf(settings.alertStyle, kStyleWords)},
        {kOnlyOnChangeKey, settings.alertOnlyOnChange ? "true" : "false"},
        {kSoundKey, settings.sound ? "on" : "off"},
        {kSoundFileKey, settings.soundFile},
        {kRepeatSoundKey, std::to_string(settings.repeatSoundMinutes)},
        {kTaskListMinutesKey, std::to_string(settings.taskListMinutes)},
        {kReportsMinutesKey, std::to_string(settings.reportsMinutes)},
        {kTimeoutSecondsKey, std::to_string(settings.timeoutSeconds)},
        {kDaysKey, std::to_string(settings.historyDays)},
        {kPasswordStoreKey, WordOf(settings.passwordStore, kPasswordStoreWords)},
        {kAvailabilityColumnKey, settings.availabilityColumn ? "true" : "false"},
    };
}

// Every Zarvo shares the file, and the user may edit it: it is read anew under the lock, and
// `values` are written over what it holds, each unless `writes` says no for the file as it is.
// Nothing to write, nothing written.
// `accounts`, when given, change the further accounts' sections: as a whole, or merged.
bool WriteSettingValues(const std::filesystem::path& file,
                        const std::vector<std::pair<Key, std::string>>& values,
                        const std::function<bool(const SettingsFile&, std::size_t)>& writes,
                        const std::function<bool(SettingsFile&)>& accounts) {
    if (std::error_code error; !CreatePrivateFolders(file.parent_path(), error)) {
        return false;
    }
    const FolderLock lock(file);
    if (!lock.held()) {
        std::cerr << "zarvo: cannot write " << file.string() << ": " << lock.error() << '\n';
        return false;
    }
    SettingsFile ini;
    if (LoadIniFile(file, ini) == IniLoad::Unreadable) {
        return false;  // writing now would lose whatever the unreadable file holds
    }
    bool changed = false;
    if (accounts) {
        if (!accounts(ini)) {
            return false;
        }
        changed = true;
    }
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (writes(ini, i)) {
            SetValue(ini, values[i].first, values[i].second);
            changed = true;
        }
    }
    if (!changed) {
        return true;
    }
    std::string content;
    if (ini.Save(content) < 0) {
        return false;
    }
    return WritePrivateFileAtomically(file, content);
}

}  // namespace

bool SaveAppSettings(const std::filesystem::path& file, const AppSettings& settings) {
    return WriteSettingValues(
        file, ValuesOf(settings), [](const SettingsFile&, std::size_t) { return true; },
        [&](SettingsFile& ini) { return WriteAccounts(ini, settings.accounts); });
}

bool SaveAppSettings(const std::filesystem::path& file, const AppSettings& settings,
                     const AppSettings& before) {
    const std::vector<std::pair<Key, std::string>> values = ValuesOf(settings);
    const std::vector<std::pair<Key, std::string>> old = ValuesOf(before);
    return WriteSettingValues(
        file, values,
        [&](const SettingsFile& ini, std::size_t i) {
            const Key key = values[i].first;
            return values[i].second != old[i].second ||
                   ini.GetValue(key.section, key.name) == nullptr;
        },
        settings.accounts == before.accounts
            ? std::function<bool(SettingsFile&)>()
            : [&](SettingsFile&
                      ini) { return MergeAccounts(ini, before.accounts, settings.accounts); });
}

}  // namespace zarvo
