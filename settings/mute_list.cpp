#include "settings/mute_list.h"

#include "settings/config_home.h"
#include "settings/ini_file.h"
#include "settings/private_file.h"
#include "text/time_text.h"

#include <sys/stat.h>

#include <cstdio>
#include <ctime>
#include <iostream>
#include <string_view>
#include <system_error>

namespace zarvo {

namespace {

constexpr const char* kRecoveryValue = "recovery";

// Section and key names are compared exactly: task ids and account names are case-sensitive.
using MuteFile = CaseSensitiveIniFile;

// `text` must not be empty, as front() and back() need a character; both callers test for that
// first.
bool HasOuterBlanks(std::string_view text) {
    constexpr std::string_view kBlanks = " \t\v\f";
    return kBlanks.find(text.front()) != std::string_view::npos ||
           kBlanks.find(text.back()) != std::string_view::npos;
}

// What an INI file can carry back unchanged: no line breaks, nothing the reader trims, no
// character that would end a section name or a key.
bool StorableAccount(std::string_view account) {
    return !account.empty() && !HasOuterBlanks(account) &&
           account.find_first_of("\r\n]") == std::string_view::npos;
}

bool StorableId(std::string_view id) {
    // The characters ";", "#" and "[" matter only in first place, where the line would be read as
    // a comment or a section header instead of a key.
    return !id.empty() && !HasOuterBlanks(id) && id.find_first_of("\r\n=") == std::string::npos &&
           std::string_view(";#[").find(id.front()) == std::string_view::npos;
}

std::string UtcText(MuteList::Clock::time_point time) {
    return FormatTime(time, "%Y-%m-%dT%H:%M:%SZ", TimeZone::Utc);
}

std::optional<MuteList::Clock::time_point> ParseUtcText(const std::string& text) {
    std::tm utc{};
    char zone = 0;
    int consumed = 0;
    // The %n does not count towards the 7 conversions; it gives the length read, which must be the
    // whole text, so anything after the "Z" is refused.
    if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c%n", &utc.tm_year, &utc.tm_mon,
                    &utc.tm_mday, &utc.tm_hour, &utc.tm_min, &utc.tm_sec, &zone, &consumed) != 7 ||
        zone != 'Z' || static_cast<std::size_t>(consumed) != text.size()) {
        return std::nullopt;
    }
    // A tm counts years from 1900 and months from 0: "2026-12-16T11:35:00Z" ends up with tm_year
    // 126 and tm_mon 11.
    utc.tm_year -= 1900;
    utc.tm_mon -= 1;
    // timegm takes the fields as UTC and carries values out of range over instead of failing:
    // 2026-02-31 becomes 2026-03-03, which the comparison below then catches.
    const std::time_t seconds = timegm(&utc);
    const auto time = MuteList::Clock::from_time_t(seconds);
    // A date that does not exist (month 13, 31 February) does not come back unchanged.
    if (UtcText(time) != text) {
        return std::nullopt;
    }
    return time;
}

// Creates the missing folders of `folder`, private to the user as the base-directory rules ask.
void CreatePrivateFolders(const std::filesystem::path& folder) {
    std::error_code error;
    if (folder.empty() || std::filesystem::exists(folder, error)) {
        return;
    }
    // Parents come first because mkdir makes a single level. Its result is not looked at: if a
    // folder is still missing, writing the file fails and reports it.
    CreatePrivateFolders(folder.parent_path());
    ::mkdir(folder.c_str(), 0700);
}

// The mutes `ini` holds; values that are neither a time nor "recovery" are skipped.
MuteList::Entries EntriesOf(const CSimpleIniCaseA& ini) {
    MuteList::Entries mutes;
    CSimpleIniCaseA::TNamesDepend sections;
    ini.GetAllSections(sections);
    for (const auto& section : sections) {
        CSimpleIniCaseA::TNamesDepend keys;
        ini.GetAllKeys(section.pItem, keys);
        for (const auto& key : keys) {
            const std::string value = ini.GetValue(section.pItem, key.pItem, "");
            if (value == kRecoveryValue) {
                mutes[section.pItem][key.pItem] = MuteList::Mute{};
            } else if (const auto until = ParseUtcText(value)) {
                mutes[section.pItem][key.pItem] = MuteList::Mute{.until = until};
            }
        }
    }
    // An account is listed only while it has tasks, which hasMutes() relies on.
    std::erase_if(mutes, [](const auto& account) { return account.second.empty(); });
    return mutes;
}

}  // namespace

std::filesystem::path DefaultMuteFile() {
    return UserStateHome() / "zarvo" / "muted.ini";
}

MuteList::MuteList(Now now) : m_now(std::move(now)) {}

MuteList MuteList::Load(std::filesystem::path file, Now now) {
    MuteList list(std::move(now));
    list.m_file = std::move(file);
    MuteFile ini;
    switch (LoadIniFile(list.m_file, ini)) {
        case IniLoad::Missing:
            break;
        case IniLoad::Unreadable:
            std::cerr << "zarvo: cannot read " << list.m_file.string() << "; no task is muted\n";
            break;
        case IniLoad::Loaded:
            list.m_mutes = EntriesOf(ini);
            break;
    }
    return list;
}

// Dropping the fraction makes the end in memory equal to the one read back later; a mute can
// therefore end up to a second early.
bool MuteList::muteFor(const std::string& account, const std::string& id, Clock::duration length) {
    // Whole seconds, as the file keeps them.
    return set(account, id,
               Mute{.until = std::chrono::time_point_cast<std::chrono::seconds>(now() + length)});
}

bool MuteList::muteUntilRecovery(const std::string& account, const std::string& id) {
    return set(account, id, Mute{});
}

bool MuteList::set(const std::string& account, const std::string& id, const Mute& mute) {
    const auto [entry, added] = m_mutes[account].try_emplace(id, mute);
    if (added) {
        return true;
    }
    if (entry->second == mute) {
        return false;
    }
    entry->second = mute;
    return true;
}

bool MuteList::unmute(const std::string& account, const std::string& id) {
    const auto found = m_mutes.find(account);
    if (found == m_mutes.end() || found->second.erase(id) == 0) {
        return false;
    }
    if (found->second.empty()) {
        m_mutes.erase(found);
    }
    return true;
}

bool MuteList::taskPassed(const std::string& account, const std::string& id) {
    const auto mute = muteOf(account, id);
    // The chain stops at the first false, so a timed mute outlasts a passing task and only a mute
    // until recovery reaches unmute().
    return mute && mute->untilRecovery() && unmute(account, id);
}

bool MuteList::running(const Mute& mute) const {
    // The end itself no longer counts: a mute until 11:35:00 is over at 11:35:00. The end is read
    // only when there is one.
    return mute.untilRecovery() || *mute.until > now();
}

std::optional<MuteList::Mute> MuteList::muteOf(const std::string& account,
                                               const std::string& id) const {
    const auto tasks = m_mutes.find(account);
    if (tasks == m_mutes.end()) {
        return std::nullopt;
    }
    const auto found = tasks->second.find(id);
    if (found == tasks->second.end() || !running(found->second)) {
        return std::nullopt;
    }
    return found->second;
}

bool MuteList::hasMutes(const std::string& account) const {
    return m_mutes.contains(account);
}

std::optional<MuteList::Clock::time_point> MuteList::nextEnd() const {
    std::optional<Clock::time_point> next;
    for (const auto& [account, tasks] : m_mutes) {
        for (const auto& [id, mute] : tasks) {
            if (mute.until && running(mute) && (!next || *mute.until < *next)) {
                next = mute.until;
            }
        }
    }
    return next;
}

bool MuteList::save() {
    if (m_file.empty()) {
        return false;
    }
    CreatePrivateFolders(m_file.parent_path());
    if (!WritePrivateFileAtomically(m_file, Serialise(m_mutes, now()))) {
        std::cerr << "zarvo: cannot write " << m_file.string() << '\n';
        return false;
    }
    return true;
}

std::string MuteList::Serialise(const Entries& mutes, Clock::time_point now) {
    MuteFile ini;
    for (const auto& [account, tasks] : mutes) {
        if (!StorableAccount(account)) {
            continue;
        }
        for (const auto& [id, mute] : tasks) {
            // The same test as running(), but against the `now` passed in, so all entries are
            // judged at one moment.
            if (StorableId(id) && (mute.untilRecovery() || *mute.until > now)) {
                const std::string value = mute.until ? UtcText(*mute.until) : kRecoveryValue;
                ini.SetValue(account.c_str(), id.c_str(), value.c_str());
            }
        }
    }
    std::string text;
    ini.Save(text);
    return text;
}

MuteList::Entries MuteList::Parse(const std::string& text) {
    MuteFile ini;
    // Text that SimpleIni cannot load counts as holding no mutes.
    if (ini.LoadData(text) < 0) {
        return {};
    }
    return EntriesOf(ini);
}

}  // namespace zarvo
