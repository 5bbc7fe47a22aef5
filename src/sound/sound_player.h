// A sound to play and what plays it: the seam between the alerts, which decide what sounds, and
// the player (CanberraPlayer, or a recording one in tests).
#pragma once

#include <string>

namespace zarvo {

// An event sound of the freedesktop sound theme, by its name ("dialog-error"), or a file.
struct Sound {
    std::string name;  // the theme's event id; used when `file` is empty
    std::string file;  // a sound file of the user's

    bool operator==(const Sound&) const = default;
};

// The theme's sounds of the alerts.
inline constexpr const char* kFailureSoundName = "dialog-error";
inline constexpr const char* kRecoverySoundName = "complete";
inline constexpr const char* kServiceLostSoundName = "network-connectivity-lost";

class SoundPlayer {
public:
    virtual ~SoundPlayer() = default;
    // Starts playing `sound` and returns at once; a sound that cannot be played is told of on
    // standard error.
    virtual void play(const Sound& sound) = 0;
};

}  // namespace zarvo
