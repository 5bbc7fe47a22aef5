// Plays sounds through libcanberra (the desktop's sound server, the freedesktop sound theme), on
// a thread of its own: the caller never waits for the sound service, a slow or missing one
// included. Plain C++.
#pragma once

#include "sound/sound_player.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

namespace zarvo {

class CanberraPlayer : public SoundPlayer {
public:
    // How a play ended: played to its end, or why not (in words).
    struct Outcome {
        Sound sound;
        bool played = false;
        std::string problem;
    };
    using Finished = std::function<void(const Outcome&)>;

    CanberraPlayer();
    // Cancels what plays and ends the thread.
    ~CanberraPlayer() override;
    CanberraPlayer(const CanberraPlayer&) = delete;
    CanberraPlayer& operator=(const CanberraPlayer&) = delete;

    // Queues `sound`. A file that is not there or not readable, or a system without a sound
    // service, gives one line on standard error (each problem once per player) and no sound.
    void play(const Sound& sound) override;

    // Told, on another thread, how each play ended; for tests.
    void setFinished(Finished finished);

private:
    void run(std::stop_token stop);
    void playOne(const Sound& sound);
    void report(const Outcome& outcome);

    std::mutex m_mutex;
    std::condition_variable_any m_wake;
    std::deque<Sound> m_queue;
    Finished m_finished;
    std::set<std::string> m_reported;  // problems already told of
    struct Context;
    std::unique_ptr<Context> m_context;  // libcanberra's, made and used on the thread only
    std::jthread m_thread;               // last: it goes first
};

// A CanberraPlayer made at the first sound: a program that never sounds starts no thread for it.
class DeferredPlayer : public SoundPlayer {
public:
    void play(const Sound& sound) override {
        if (!m_player) {
            m_player = std::make_unique<CanberraPlayer>();
        }
        m_player->play(sound);
    }

private:
    std::unique_ptr<CanberraPlayer> m_player;
};

}  // namespace zarvo
