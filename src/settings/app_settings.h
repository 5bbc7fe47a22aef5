// The program's settings, read once at start-up and handed to the parts that need them.
#pragma once

#include "settings/scrambler.h"

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace zarvo {

// How a failing task is brought to the user's attention.
enum class AlertStyle {
    Box,           // one message box per failing task
    Notification,  // one desktop notification per refresh
    Both,
};

// Where the remembered password is kept.
enum class PasswordStore {
    File,     // scrambled in user.ini, beside the user name
    Keyring,  // in the desktop's Secret Service; user.ini keeps only the user name
};

// An account monitored beside the main one (the account in the main window's fields). Its
// password is never part of the settings: it is kept where PasswordStore says
// (desktop/account_passwords.h).
struct FurtherAccount {
    std::string userName;
    std::string apiBase;  // empty: the main account's address
    bool enabled = true;
    bool operator==(const FurtherAccount&) const = default;
};

struct AppSettings {
    // Base URL of the service API, without a trailing slash.
    std::string apiBase = "http://127.0.0.1:8080";
    AlertStyle alertStyle = AlertStyle::Box;
    // Alert a task only when it was not failing at the previous good refresh.
    bool alertOnlyOnChange = false;
    // Alerts make a sound: a task failing, a task recovering, an account's service lost.
    bool sound = false;
    // A sound file of the user's for the failure sound; empty: the sound theme's.
    std::string soundFile;
    // Minutes between repeats of the failure sound until the window is shown or every box
    // answered; 0: no repeat.
    int repeatSoundMinutes = 0;
    int taskListMinutes = 5;
    int reportsMinutes = 30;
    // How long one refresh's transfer may take in all before it is ended.
    int timeoutSeconds = 120;
    // How many days of events the history keeps.
    int historyDays = 365;
    PasswordStore passwordStore = PasswordStore::File;
    // The initial key of the scrambler that keeps the remembered password out of plain sight.
    std::uint16_t scrambleKey = kDefaultScrambleKey;
    // The task tree's column of the last days' availability is shown.
    bool availabilityColumn = true;
    // The further accounts, in the order of zarvo.conf's [Account 2], [Account 3], ... sections.
    std::vector<FurtherAccount> accounts;

    int taskListPeriodMs() const { return taskListMinutes * 60'000; }
    int reportsPeriodMs() const { return reportsMinutes * 60'000; }
    long timeoutMs() const { return timeoutSeconds * 1000L; }

    bool operator==(const AppSettings&) const = default;
};

// Allowed refresh intervals, in minutes. The upper bound keeps a period in milliseconds within
// what a timer takes.
inline constexpr int kMinTaskListMinutes = 1;
inline constexpr int kMinReportsMinutes = 5;
inline constexpr int kMaxRefreshMinutes = 1440;
// Allowed transfer time-outs, in seconds, and days of history.
inline constexpr int kMinTimeoutSeconds = 10;
inline constexpr int kMaxTimeoutSeconds = 600;
inline constexpr int kMinHistoryDays = 1;
inline constexpr int kMaxHistoryDays = 36500;
inline constexpr int kMaxRepeatSoundMinutes = 1440;
// Further accounts monitored beside the main one at most; those listed beyond are left out. Their
// sections are numbered from 2 to kLastAccountNumber.
inline constexpr int kMaxFurtherAccounts = 100;
inline constexpr int kLastAccountNumber = 999;

bool ShowsBoxes(AlertStyle style);
bool SendsNotifications(AlertStyle style);

// The address `account` speaks to: its own, or the main account's.
std::string EffectiveApiBase(const AppSettings& settings, const FurtherAccount& account);

// Whether two further accounts are the same account: the same user name at the same address
// as written (an empty address is the main account's).
bool IsSameAccount(const FurtherAccount& a, const FurtherAccount& b);

// `base` without its trailing slashes.
std::string TrimApiBase(std::string base);

// What is wrong with `text` as the API base, in words for the user; empty when libcurl parses it
// as an http or https URL ("scheme://", then a host and, if any, a port from 1 to 65535) and it
// holds no blanks, query or fragment.
std::string ApiBaseProblem(std::string_view text);
inline bool IsValidApiBase(std::string_view text) {
    return ApiBaseProblem(text).empty();
}

// Whether an account at `apiBase` sends its password where others on the network can read it:
// the address is http:// (Basic authentication, unencrypted) and its host is not this machine
// (localhost, a name under .localhost, 127.0.0.0/8, [::1]). False for https:// and for what is
// no address.
bool SendsPasswordInClear(std::string_view apiBase);

// $XDG_CONFIG_HOME/zarvo/zarvo.conf (default ~/.config/zarvo/zarvo.conf).
std::filesystem::path DefaultAppSettingsFile();

// The settings in `file` (a missing file means the defaults), then `apiBaseOverride`, when not
// null and not empty, in place of the API base, as it is. A value that cannot be used leaves its
// key at the default and is reported as one line on `diagnostics`. The file is never changed.
AppSettings LoadAppSettings(const std::filesystem::path& file, const char* apiBaseOverride,
                            std::ostream& diagnostics);
// The same, reporting on standard error.
AppSettings LoadAppSettings(const std::filesystem::path& file, const char* apiBaseOverride);
// The settings in force: DefaultAppSettingsFile(), then the environment variables ZARVO_API_BASE
// and ZARVO_SCRAMBLE_KEY.
AppSettings LoadAppSettings();

// Writes `settings` into `file`, replacing it in one step and keeping every other key, section
// and comment it holds; creates the file's folder when missing. Returns false, leaving the file
// as it was, when the old file cannot be read or the new one cannot be written.
bool SaveAppSettings(const std::filesystem::path& file, const AppSettings& settings);
// The same for settings changed from `before` (the settings in force when the user began): the
// keys whose value changed, and those the file lacks, are written over the file as it is at that
// moment; a key the user left as it was keeps what the file holds, so that what another Zarvo or
// a hand edit wrote into it meanwhile stays. The file is read and replaced under the lock of its
// folder, as the mutes' file is. Nothing to write, nothing written.
bool SaveAppSettings(const std::filesystem::path& file, const AppSettings& settings,
                     const AppSettings& before);

}  // namespace zarvo
