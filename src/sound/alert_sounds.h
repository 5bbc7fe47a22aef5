// Which alert sounds how, and the repeat of the failure sound: a task failing plays the theme's
// "dialog-error" (or the user's file), a task recovering "complete", an account's service lost
// "network-connectivity-lost". With a repeat set, the failure sound plays again every so many
// minutes until the window has been shown or every alert box answered.
#pragma once

#include "sound/sound_player.h"

#include <QObject>
#include <QTimer>

#include <functional>
#include <string>

namespace zarvo {

enum class SoundEvent { Failure, Recovery, ServiceLost };

class AlertSounds : public QObject {
    Q_OBJECT
public:
    // Plays through `player`, which outlives this.
    explicit AlertSounds(SoundPlayer& player, QObject* parent = nullptr);

    // `Sound=`, `SoundFile=` and `RepeatSoundMinutes=` of the settings; a repeat running keeps
    // going at the new period, or ends with sound off or no repeat.
    void setSettings(bool on, std::string soundFile, int repeatMinutes);
    bool enabled() const { return m_on; }

    // The sound of `event`: the user's file for a failure where one is set, else the theme's.
    static Sound SoundOf(SoundEvent event, const std::string& soundFile);
    Sound soundOf(SoundEvent event) const { return SoundOf(event, m_soundFile); }

    // Plays `event` now; nothing while sound is off or alerts are silenced. A failure starts the
    // repeat.
    void play(SoundEvent event);
    // `event` sounded with a notification: a failure starts the repeat as play() does.
    void soundedElsewhere(SoundEvent event);
    // The window was shown, or every alert box answered: the repeat ends.
    void stopRepeat();
    bool repeating() const { return m_repeat.isActive(); }
    // Test seam: the repeat's tick, now.
    void fireRepeat() { repeat(); }

    // Whether alerts are silenced now (the pause): nothing plays, the repeat's ticks included.
    void setSilenced(std::function<bool()> silenced) { m_silenced = std::move(silenced); }
    bool silenced() const { return m_silenced && m_silenced(); }

    SoundPlayer& player() { return m_player; }

private:
    void startRepeat();
    void repeat();

    SoundPlayer& m_player;
    bool m_on = false;
    std::string m_soundFile;
    int m_repeatMinutes = 0;
    std::function<bool()> m_silenced;
    QTimer m_repeat;  // a child, named soundRepeatTimer
};

}  // namespace zarvo
