// The tasks the user silenced, per account and task id: for a while, or until the task passes
// again. Kept across restarts in an INI file with one section per account and one key per task
// id, whose value is the end time (UTC, "2026-12-16T11:35:00Z") or "recovery". Several Zarvo
// and the user's editor share that file: each save merges this list's own changes into what the
// file holds at that moment, under a lock. Plain C++.
#pragma once

#include "clock/boot_clock.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace zarvo {

// $XDG_STATE_HOME/zarvo/muted.ini (default ~/.local/state/zarvo/muted.ini).
std::filesystem::path DefaultMuteFile();

// A moment as the state files keep it, in UTC to the second: "2026-12-16T11:35:00Z"; and back,
// nothing for any other text.
std::string UtcTimeText(std::chrono::system_clock::time_point time);
std::optional<std::chrono::system_clock::time_point> ParseUtcTimeText(const std::string& text);

class MuteList {
public:
    using Clock = std::chrono::system_clock;
    using Now = std::function<Clock::time_point()>;
    // Time since boot, sleep included (BootClock): what a timed mute's length is measured on
    // while Zarvo runs, so that setting the wall clock back does not make a mute last longer.
    using Elapsed = std::function<BootClock::time_point()>;

    // How long a task stays muted.
    struct Mute {
        std::optional<Clock::time_point> until;  // none: until the task passes a good refresh

        bool untilRecovery() const { return !until; }
        bool operator==(const Mute&) const = default;
    };

    // An empty list that keeps nothing on disk; `now` is its clock.
    explicit MuteList(Now now = Clock::now, Elapsed elapsed = BootClock::now);

    // The list kept in `file`, which later saves update. A missing file means nothing is
    // muted; so does one that cannot be read, with one line on standard error. Entries whose
    // value is neither a time nor "recovery" mute nothing and stay in the file as they are,
    // with one line on standard error each.
    static MuteList Load(std::filesystem::path file, Now now = Clock::now,
                         Elapsed elapsed = BootClock::now);

    // Reads the file again when it changed since this list last read or wrote it (another
    // Zarvo saved, or the user edited it); changes not saved yet stay on top. Returns whether
    // the mutes changed.
    bool reload();

    // Each change returns whether it changed anything; save() writes it.
    bool muteFor(const std::string& account, const std::string& id, Clock::duration length);
    bool muteUntilRecovery(const std::string& account, const std::string& id);
    bool unmute(const std::string& account, const std::string& id);
    // The task passed at a good refresh: a mute until recovery ends with it.
    bool taskPassed(const std::string& account, const std::string& id);

    // The mute of a task now; none when it is not muted (or its time is up). A timed mute runs
    // while both the wall clock is before its end and, on the boot clock, no more time has
    // passed than was left of it when it was made or read from the file.
    std::optional<Mute> muteOf(const std::string& account, const std::string& id) const;
    bool isMuted(const std::string& account, const std::string& id) const {
        return muteOf(account, id).has_value();
    }
    // Whether any task of `account` may be muted: false lets callers skip the look-ups.
    bool hasMutes(const std::string& account) const;
    // The earliest end of a timed mute still running, if any.
    std::optional<Clock::time_point> nextEnd() const;
    Clock::time_point now() const { return m_now(); }

    // Merges this list's changes since the last save into the file as it is now and replaces
    // it (atomically, mode 0600), holding the lock of its folder meanwhile: what this list
    // changed (muted, unmuted, ended at recovery) wins, every other entry comes from the file,
    // but for timed mutes whose time has passed on the boot clock, which are dropped (a wall
    // clock ahead ends mutes for the while, but they stay in the file). The list then holds what
    // the file holds. Without a file, when the file cannot be read or written, or the lock is not
    // had within two seconds (one line on standard error), returns false and keeps the changes for
    // the next save.
    bool save();

    const std::filesystem::path& file() const { return m_file; }

    // The file's text for `mutes` at `now`: expired mutes, and accounts or ids the format
    // cannot carry, are left out.
    using Entries = std::map<std::string, std::map<std::string, Mute>>;
    static std::string Serialise(const Entries& mutes, Clock::time_point now);
    // The mutes a file's text holds; values that are neither a time nor "recovery" are skipped.
    static Entries Parse(const std::string& text);

private:
    using Key = std::pair<std::string, std::string>;  // account, task id
    // A change not saved yet, as the merge applies it to the file.
    struct Change {
        enum class Kind {
            Set,          // the task is muted as `mute` says
            Remove,       // the task is unmuted
            EndRecovery,  // a mute until recovery ended; a timed mute made meanwhile stays
        };
        Kind kind = Kind::Set;
        Mute mute;
    };

    bool set(const std::string& account, const std::string& id, const Mute& mute,
             BootClock::time_point deadline);
    bool remove(const std::string& account, const std::string& id);
    // The entry of a task, running or not.
    std::optional<Mute> known(const std::string& account, const std::string& id) const;
    bool running(const Key& key, const Mute& mute) const;
    bool over(const Key& key, const Mute& mute) const;
    // Takes `mutes` read from the file as this list's, the unsaved changes on top.
    bool adopt(Entries mutes);
    void reportUnusable(const std::vector<std::string>& lines);

    std::filesystem::path m_file;
    Now m_now;
    Elapsed m_elapsed;
    Entries m_mutes;  // account -> task id -> mute
    // When each timed mute ends on the boot clock.
    std::map<Key, BootClock::time_point> m_deadlines;
    std::map<Key, Change> m_changes;   // not saved yet
    std::string m_fileStamp;           // the file as last read or written: its identity and time
    std::set<std::string> m_reported;  // unusable entries already told of
};

}  // namespace zarvo
