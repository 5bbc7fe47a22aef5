#include "settings/mute_list.h"

#include "clock/timed_end.h"
#include "settings/config_home.h"
#include "settings/ini_file.h"
#include "settings/private_file.h"
#include "storage/folder_lock.h"
#include "storage/private_paths.h"
#include "text/time_text.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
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
    return !id.empty() && !HasOuterBlanks(id) && id.find_first_of("\r\n=") == std::string::npos &&
           std::string_view(";#[").find(id.front()) == std::string_view::npos;
}

}  // namespace

std::string UtcTimeText(MuteList::Clock::time_point time) {
    return FormatTime(time, "%Y-%m-%dT%H:%M:%SZ", TimeZone::Utc);
}

std::optional<MuteList::Clock::time_point> ParseUtcTimeText(const std::string& text) {
    std::tm utc{};
    char zone = 0;
    int consumed = 0;
    if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c%n", &utc.tm_year, &utc.tm_mon,
                    &utc.tm_mday, &utc.tm_hour, &utc.tm_min, &utc.tm_sec, &zone, &consumed) != 7 ||
        zone != 'Z' || static_cast<std::size_t>(consumed) != text.size()) {
        return std::nullopt;
    }
    utc.tm_year -= 1900;
    utc.tm_mon -= 1;
    const std::time_t seconds = timegm(&utc);
    const auto time = MuteList::Clock::from_time_t(seconds);
    // A date that does not exist (month 13, 31 February) does not come back unchanged.
    if (UtcTimeText(time) != text) {
        return std::nullopt;
    }
    return time;
}

namespace {

std::optional<MuteList::Mute> MuteOfValue(const std::string& value) {
    if (value == kRecoveryValue) {
        return MuteList::Mute{};
    }
    if (const auto until = ParseUtcTimeText(value)) {
        return MuteList::Mute{.until = until};
    }
    return std::nullopt;
}

std::string ValueOf(const MuteList::Mute& mute) {
    return mute.until ? UtcTimeText(*mute.until) : kRecoveryValue;
}

// The mutes `ini` holds. Values that are neither a time nor "recovery" are skipped; each is
// added to `unusable` as "[account] id=value" when asked for.
MuteList::Entries EntriesOf(const CSimpleIniCaseA& ini,
                            std::vector<std::string>* unusable = nullptr) {
    MuteList::Entries mutes;
    CSimpleIniCaseA::TNamesDepend sections;
    ini.GetAllSections(sections);
    for (const auto& section : sections) {
        CSimpleIniCaseA::TNamesDepend keys;
        ini.GetAllKeys(section.pItem, keys);
        for (const auto& key : keys) {
            const std::string value = ini.GetValue(section.pItem, key.pItem, "");
            if (const auto mute = MuteOfValue(value)) {
                mutes[section.pItem][key.pItem] = *mute;
            } else if (unusable) {
                unusable->push_back(std::string("[") + section.pItem + "] " + key.pItem + "=" +
                                    value);
            }
        }
    }
    std::erase_if(mutes, [](const auto& account) { return account.second.empty(); });
    return mutes;
}

// What tells one state of the file from another: the file (device and inode; a save puts a new
// one in place), its size and its times. Empty when there is no file.
std::string StampOf(const std::filesystem::path& file) {
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) {
        return {};
    }
    return std::to_string(info.st_dev) + ':' + std::to_string(info.st_ino) + ':' +
           std::to_string(info.st_size) + ':' + std::to_string(info.st_mtim.tv_sec) + '.' +
           std::to_string(info.st_mtim.tv_nsec) + ':' + std::to_string(info.st_ctim.tv_sec) + '.' +
           std::to_string(info.st_ctim.tv_nsec);
}

}  // namespace

std::filesystem::path DefaultMuteFile() {
    return UserStateHome() / "zarvo" / "muted.ini";
}

MuteList::MuteList(Now now, Elapsed elapsed)
    : m_now(std::move(now)), m_elapsed(std::move(elapsed)) {}

MuteList MuteList::Load(std::filesystem::path file, Now now, Elapsed elapsed) {
    MuteList list(std::move(now), std::move(elapsed));
    list.m_file = std::move(file);
    list.m_fileStamp = "never read";  // no stamp looks like that
    list.reload();
    return list;
}

bool MuteList::reload() {
    if (m_file.empty()) {
        return false;
    }
    std::string stamp = StampOf(m_file);
    if (stamp == m_fileStamp) {
        return false;
    }
    m_fileStamp = std::move(stamp);
    MuteFile ini;
    switch (LoadIniFile(m_file, ini)) {
        case IniLoad::Missing:
            return adopt({});
        case IniLoad::Unreadable:
            std::cerr << "zarvo: cannot read " << m_file.string()
                      << (m_mutes.empty() ? "; no task is muted\n"
                                          : "; the mutes stay as they were\n");
            return false;
        case IniLoad::Loaded:
            break;
    }
    std::vector<std::string> unusable;
    Entries mutes = EntriesOf(ini, &unusable);
    reportUnusable(unusable);
    return adopt(std::move(mutes));
}

void MuteList::reportUnusable(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
        if (m_reported.insert(line).second) {
            std::cerr << "zarvo: " << m_file.string() << ": " << line
                      << " is neither an end time (2026-12-16T11:35:00Z) nor \"recovery\"; it "
                         "mutes nothing and is kept as it is\n";
        }
    }
}

bool MuteList::adopt(Entries mutes) {
    for (const auto& [key, change] : m_changes) {
        const auto& [account, id] = key;
        switch (change.kind) {
            case Change::Kind::Set:
                mutes[account][id] = change.mute;
                break;
            case Change::Kind::Remove:
                if (const auto tasks = mutes.find(account); tasks != mutes.end()) {
                    tasks->second.erase(id);
                }
                break;
            case Change::Kind::EndRecovery:
                if (const auto tasks = mutes.find(account); tasks != mutes.end()) {
                    if (const auto found = tasks->second.find(id);
                        found != tasks->second.end() && found->second.untilRecovery()) {
                        tasks->second.erase(found);
                    }
                }
                break;
        }
    }
    std::erase_if(mutes, [](const auto& account) { return account.second.empty(); });
    // A timed mute this list knew keeps its deadline; one new to it gets what is left of it now.
    std::map<Key, BootClock::time_point> deadlines;
    const Clock::time_point wallNow = now();
    const BootClock::time_point elapsedNow = m_elapsed();
    for (const auto& [account, tasks] : mutes) {
        for (const auto& [id, mute] : tasks) {
            if (mute.untilRecovery()) {
                continue;
            }
            Key key{account, id};
            const auto kept = m_deadlines.find(key);
            if (kept != m_deadlines.end() && known(account, id) == mute) {
                deadlines.emplace(std::move(key), kept->second);
            } else {
                deadlines.emplace(std::move(key),
                                  TimedEnd::DeadlineOf(*mute.until, wallNow, elapsedNow));
            }
        }
    }
    const bool changed = mutes != m_mutes;
    m_mutes = std::move(mutes);
    m_deadlines = std::move(deadlines);
    return changed;
}

bool MuteList::muteFor(const std::string& account, const std::string& id, Clock::duration length) {
    // Whole seconds, as the file keeps them.
    return set(account, id,
               Mute{.until = std::chrono::time_point_cast<std::chrono::seconds>(now() + length)},
               m_elapsed() + std::chrono::duration_cast<BootClock::duration>(length));
}

bool MuteList::muteUntilRecovery(const std::string& account, const std::string& id) {
    return set(account, id, Mute{}, {});
}

bool MuteList::set(const std::string& account, const std::string& id, const Mute& mute,
                   BootClock::time_point deadline) {
    Key key{account, id};
    const bool changed = known(account, id) != mute;
    m_mutes[account][id] = mute;
    if (mute.until) {
        m_deadlines[key] = deadline;
    } else {
        m_deadlines.erase(key);
    }
    m_changes[std::move(key)] = Change{.kind = Change::Kind::Set, .mute = mute};
    return changed;
}

bool MuteList::remove(const std::string& account, const std::string& id) {
    const auto found = m_mutes.find(account);
    if (found == m_mutes.end() || found->second.erase(id) == 0) {
        return false;
    }
    if (found->second.empty()) {
        m_mutes.erase(found);
    }
    m_deadlines.erase(Key{account, id});
    return true;
}

bool MuteList::unmute(const std::string& account, const std::string& id) {
    if (!remove(account, id)) {
        return false;
    }
    m_changes[Key{account, id}] = Change{.kind = Change::Kind::Remove};
    return true;
}

bool MuteList::taskPassed(const std::string& account, const std::string& id) {
    const auto mute = muteOf(account, id);
    if (!mute || !mute->untilRecovery() || !remove(account, id)) {
        return false;
    }
    m_changes[Key{account, id}] = Change{.kind = Change::Kind::EndRecovery};
    return true;
}

bool MuteList::running(const Key& key, const Mute& mute) const {
    if (mute.untilRecovery()) {
        return true;
    }
    const auto deadline = m_deadlines.find(key);
    if (deadline == m_deadlines.end()) {
        return now() < *mute.until;
    }
    return TimedEnd{.until = *mute.until, .deadline = deadline->second}.running(now(), m_elapsed());
}

// Over for good: the time it had has passed on the boot clock. A wall clock ahead ends a mute
// for the while (running() says so) but does not make it over.
bool MuteList::over(const Key& key, const Mute& mute) const {
    const auto deadline = m_deadlines.find(key);
    return mute.until && known(key.first, key.second) == mute && deadline != m_deadlines.end() &&
           m_elapsed() >= deadline->second;
}

std::optional<MuteList::Mute> MuteList::known(const std::string& account,
                                              const std::string& id) const {
    const auto tasks = m_mutes.find(account);
    if (tasks == m_mutes.end()) {
        return std::nullopt;
    }
    const auto found = tasks->second.find(id);
    if (found == tasks->second.end()) {
        return std::nullopt;
    }
    return found->second;
}

std::optional<MuteList::Mute> MuteList::muteOf(const std::string& account,
                                               const std::string& id) const {
    auto mute = known(account, id);
    if (!mute || !running(Key{account, id}, *mute)) {
        return std::nullopt;
    }
    return mute;
}

bool MuteList::hasMutes(const std::string& account) const {
    return m_mutes.contains(account);
}

std::optional<MuteList::Clock::time_point> MuteList::nextEnd() const {
    std::optional<Clock::time_point> next;
    const Clock::time_point wallNow = now();
    const BootClock::time_point elapsedNow = m_elapsed();
    for (const auto& [account, tasks] : m_mutes) {
        for (const auto& [id, mute] : tasks) {
            const Key key{account, id};
            if (!mute.until || !running(key, mute)) {
                continue;
            }
            // The earlier of the two ends, in wall-clock terms.
            Clock::time_point end = *mute.until;
            if (const auto deadline = m_deadlines.find(key); deadline != m_deadlines.end()) {
                end = TimedEnd{.until = end, .deadline = deadline->second}.end(wallNow, elapsedNow);
            }
            if (!next || end < *next) {
                next = end;
            }
        }
    }
    return next;
}

bool MuteList::save() {
    if (m_file.empty()) {
        return false;
    }
    std::error_code error;
    CreatePrivateFolders(m_file.parent_path(), error);  // its failure meets the write below
    const FolderLock lock(m_file);
    if (!lock.held()) {
        std::cerr << "zarvo: cannot write " << m_file.string() << ": " << lock.error() << '\n';
        return false;
    }
    // Under the lock, the file as it is now: what others and the user wrote since.
    MuteFile ini;
    if (LoadIniFile(m_file, ini) == IniLoad::Unreadable) {
        std::cerr << "zarvo: cannot write " << m_file.string()
                  << ": it cannot be read, and writing over it would lose what it holds\n";
        return false;
    }
    std::map<Key, Change> unstorable;
    for (auto& [key, change] : m_changes) {
        const auto& [account, id] = key;
        if (!StorableAccount(account) || !StorableId(id)) {
            unstorable.emplace(key, change);  // kept for this run only
            continue;
        }
        const std::string inFile = ini.GetValue(account.c_str(), id.c_str(), "");
        switch (change.kind) {
            case Change::Kind::Set:
                ini.SetValue(account.c_str(), id.c_str(), ValueOf(change.mute).c_str());
                break;
            case Change::Kind::Remove:
                ini.Delete(account.c_str(), id.c_str(), /*removeEmpty=*/true);
                break;
            case Change::Kind::EndRecovery:
                if (inFile == kRecoveryValue) {
                    ini.Delete(account.c_str(), id.c_str(), /*removeEmpty=*/true);
                }
                break;
        }
    }
    // Mutes this list saw run out go; entries it cannot read stay as they are.
    std::vector<std::string> unusable;
    std::vector<Key> ended;
    for (const auto& [account, tasks] : EntriesOf(ini, &unusable)) {
        for (const auto& [id, mute] : tasks) {
            Key key{account, id};
            if (over(key, mute)) {
                ended.push_back(std::move(key));
            }
        }
    }
    reportUnusable(unusable);
    for (const auto& [account, id] : ended) {
        ini.Delete(account.c_str(), id.c_str(), /*removeEmpty=*/true);
    }
    std::string text;
    ini.Save(text);
    if (!WritePrivateFileAtomically(m_file, text)) {
        std::cerr << "zarvo: cannot write " << m_file.string() << '\n';
        return false;
    }
    m_fileStamp = StampOf(m_file);
    m_changes = std::move(unstorable);
    adopt(EntriesOf(ini));
    return true;
}

std::string MuteList::Serialise(const Entries& mutes, Clock::time_point now) {
    MuteFile ini;
    for (const auto& [account, tasks] : mutes) {
        if (!StorableAccount(account)) {
            continue;
        }
        for (const auto& [id, mute] : tasks) {
            if (StorableId(id) && (mute.untilRecovery() || *mute.until > now)) {
                ini.SetValue(account.c_str(), id.c_str(), ValueOf(mute).c_str());
            }
        }
    }
    std::string text;
    ini.Save(text);
    return text;
}

MuteList::Entries MuteList::Parse(const std::string& text) {
    MuteFile ini;
    if (ini.LoadData(text) < 0) {
        return {};
    }
    return EntriesOf(ini);
}

}  // namespace zarvo
