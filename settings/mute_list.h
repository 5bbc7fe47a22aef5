// The tasks the user silenced, per account and task id: for a while, or until the task passes
// again. Kept across restarts in an INI file with one section per account and one key per task
// id, whose value is the end time (UTC, "2026-12-16T11:35:00Z") or "recovery". Plain C++.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zarvo {

// $XDG_STATE_HOME/zarvo/muted.ini (default ~/.local/state/zarvo/muted.ini).
std::filesystem::path DefaultMuteFile();

class MuteList {
public:
    using Clock = std::chrono::system_clock;
    using Now = std::function<Clock::time_point()>;

    // How long a task stays muted.
    struct Mute {
        std::optional<Clock::time_point> until;  // none: until the task passes a good refresh

        bool untilRecovery() const { return !until; }
        bool operator==(const Mute&) const = default;
    };

    // An empty list that keeps nothing on disk; `now` is its clock.
    explicit MuteList(Now now = Clock::now);

    // The list kept in `file`, which later saves replace. A missing file means nothing is
    // muted; so does one that cannot be read, with one line on standard error.
    static MuteList Load(std::filesystem::path file, Now now = Clock::now);

    // Each change returns whether it changed anything; save() writes it.
    bool muteFor(const std::string& account, const std::string& id, Clock::duration length);
    bool muteUntilRecovery(const std::string& account, const std::string& id);
    bool unmute(const std::string& account, const std::string& id);
    // The task passed at a good refresh: a mute until recovery ends with it.
    bool taskPassed(const std::string& account, const std::string& id);

    // The mute of a task now; none when it is not muted (or its time is up).
    std::optional<Mute> muteOf(const std::string& account, const std::string& id) const;
    bool isMuted(const std::string& account, const std::string& id) const {
        return muteOf(account, id).has_value();
    }
    // Whether any task of `account` may be muted: false lets callers skip the look-ups.
    bool hasMutes(const std::string& account) const;
    // The earliest end of a timed mute still running, if any.
    std::optional<Clock::time_point> nextEnd() const;
    Clock::time_point now() const { return m_now(); }

    // Replaces the file (atomically, mode 0600) with the mutes still running; expired ones are
    // dropped. Without a file, or when it cannot be written (one line on standard error),
    // returns false.
    bool save();

    const std::filesystem::path& file() const { return m_file; }

    // The file's text for `mutes` at `now`: expired mutes, and accounts or ids the format
    // cannot carry, are left out.
    using Entries = std::map<std::string, std::map<std::string, Mute>>;
    static std::string Serialise(const Entries& mutes, Clock::time_point now);
    // The mutes a file's text holds; values that are neither a time nor "recovery" are skipped.
    static Entries Parse(const std::string& text);

private:
    bool set(const std::string& account, const std::string& id, const Mute& mute);
    bool running(const Mute& mute) const;

    std::filesystem::path m_file;
    Now m_now;
    Entries m_mutes;  // account -> task id -> mute
};

}  // namespace zarvo
