/*
 * Holds one pause in memory, measured against two clocks handed in as functions, and mirrors its
 * wall-clock end in a file. Load restores it; pause() and resume() change the memory first and the
 * file after, through write(), so their result speaks of the file alone. until() works out anew on
 * each call whether the pause still runs.
 */
#include "settings/alert_pause.h"

#include "settings/config_home.h"
#include "settings/ini_file.h"
#include "settings/mute_list.h"
#include "settings/private_file.h"
#include "storage/private_paths.h"

#include <algorithm>
#include <iostream>
#include <system_error>

namespace zarvo {

namespace {

constexpr const char* kSection = "Pause";
constexpr const char* kUntilKey = "Until";

}  // namespace

std::filesystem::path DefaultAlertPauseFile() {
    return UserStateHome() / "zarvo" / "paused.ini";
}

AlertPause::AlertPause(Now now, Elapsed elapsed)
    : m_now(std::move(now)), m_elapsed(std::move(elapsed)) {}

AlertPause AlertPause::Load(std::filesystem::path file, Now now, Elapsed elapsed,
                            Clock::duration longest) {
    AlertPause pause(std::move(now), std::move(elapsed));
    // Set before any early return, so that a later pause() knows where to write even when this
    // file was missing or unusable.
    pause.m_file = std::move(file);
    IniFile ini;
    switch (LoadIniFile(pause.m_file, ini)) {
        case IniLoad::Missing:
            return pause;
        case IniLoad::Unreadable:
            std::cerr << "zarvo: " << pause.m_file.string() << ": cannot be read; no pause\n";
            return pause;
        case IniLoad::Loaded:
            break;
    }
    const std::string value = ini.GetValue(kSection, kUntilKey, "");
    if (value.empty()) {
        return pause;
    }
    const auto until = ParseUtcTimeText(value);
    if (!until) {
        std::cerr << "zarvo: " << pause.m_file.string() << ": [" << kSection << "] " << kUntilKey
                  << "=\"" << value << "\" is no UTC time; no pause\n";
        return pause;
    }
    const BootClock::time_point bootNow = pause.m_elapsed();
    pause.m_end = TimedEnd::Read(*until, pause.m_now(), bootNow);
    // With a longest pause of one hour, an end of 12:20 read when the wall clock says 9:00 is 3 h
    // 20 min away, but the deadline is held to one hour after bootNow.
    pause.m_end->deadline = std::min(
        pause.m_end->deadline, bootNow + std::chrono::duration_cast<BootClock::duration>(longest));
    return pause;
}

bool AlertPause::pause(Clock::duration length) {
    // Whole seconds, as the file keeps them.
    const auto wallNow = m_now();
    const auto until = std::chrono::time_point_cast<std::chrono::seconds>(wallNow + length);
    // The deadline is counted to the cut end, not by `length`: ten minutes from 12:00:00.7 end at
    // 12:10:00, 599.3 seconds away on both clocks.
    m_end = TimedEnd{
        .until = until,
        .deadline = m_elapsed() + std::chrono::duration_cast<BootClock::duration>(until - wallNow)};
    return write(until);
}

bool AlertPause::resume() {
    m_end.reset();
    return write(std::nullopt);
}

std::optional<AlertPause::Clock::time_point> AlertPause::until() const {
    if (!m_end) {
        return std::nullopt;
    }
    const auto wallNow = m_now();
    const auto bootNow = m_elapsed();
    if (!m_end->running(wallNow, bootNow)) {
        return std::nullopt;
    }
    return m_end->end(wallNow, bootNow);
}

bool AlertPause::write(const std::optional<Clock::time_point>& until) {
    // A pause made without Load has no file; it holds in memory, yet the result is false.
    if (m_file.empty()) {
        return false;
    }
    if (!until) {
        std::error_code error;
        std::filesystem::remove(m_file, error);
        // A file that was not there sets no error, so resuming without a kept pause succeeds.
        if (error) {
            std::cerr << "zarvo: cannot remove " << m_file.string() << ": " << error.message()
                      << '\n';
            return false;
        }
        return true;
    }
    std::error_code error;
    CreatePrivateFolders(m_file.parent_path(), error);  // its failure meets the write below
    IniFile ini;
    ini.SetValue(kSection, kUntilKey, UtcTimeText(*until).c_str());
    std::string text;
    ini.Save(text);
    if (!WritePrivateFileAtomically(m_file, text)) {
        std::cerr << "zarvo: cannot write " << m_file.string() << '\n';
        return false;
    }
    return true;
}

}  // namespace zarvo
