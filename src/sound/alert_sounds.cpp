#include "sound/alert_sounds.h"

namespace zarvo {

AlertSounds::AlertSounds(SoundPlayer& player, QObject* parent)
    : QObject(parent), m_player(player), m_repeat(this) {
    m_repeat.setObjectName(QStringLiteral("soundRepeatTimer"));
    connect(&m_repeat, &QTimer::timeout, this, &AlertSounds::repeat);
}

void AlertSounds::setSettings(bool on, std::string soundFile, int repeatMinutes) {
    m_on = on;
    m_soundFile = std::move(soundFile);
    m_repeatMinutes = repeatMinutes;
    if (!m_on || m_repeatMinutes <= 0) {
        m_repeat.stop();
    } else if (m_repeat.isActive() && m_repeat.interval() != m_repeatMinutes * 60'000) {
        m_repeat.start(m_repeatMinutes * 60'000);
    }
}

Sound AlertSounds::SoundOf(SoundEvent event, const std::string& soundFile) {
    switch (event) {
        case SoundEvent::Failure:
            return soundFile.empty() ? Sound{.name = kFailureSoundName} : Sound{.file = soundFile};
        case SoundEvent::Recovery:
            return {.name = kRecoverySoundName};
        case SoundEvent::ServiceLost:
            return {.name = kServiceLostSoundName};
    }
    return {};
}

void AlertSounds::play(SoundEvent event) {
    if (!m_on || silenced()) {
        return;
    }
    m_player.play(soundOf(event));
    soundedElsewhere(event);
}

void AlertSounds::soundedElsewhere(SoundEvent event) {
    if (event == SoundEvent::Failure && m_on) {
        startRepeat();
    }
}

void AlertSounds::stopRepeat() {
    m_repeat.stop();
}

void AlertSounds::startRepeat() {
    if (m_repeatMinutes > 0) {
        m_repeat.start(m_repeatMinutes * 60'000);
    }
}

void AlertSounds::repeat() {
    if (m_on && !silenced()) {
        m_player.play(soundOf(SoundEvent::Failure));
    }
}

}  // namespace zarvo
