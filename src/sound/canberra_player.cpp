#include "sound/canberra_player.h"

#include <canberra.h>

#include <filesystem>
#include <fstream>
#include <iostream>

namespace zarvo {

struct CanberraPlayer::Context {
    ca_context* context = nullptr;
    int openError = CA_SUCCESS;
};

namespace {

// What libcanberra hands to the finish callback.
struct Playing {
    Sound sound;
    std::function<void(const CanberraPlayer::Outcome&)> done;
};

void PlayFinished(ca_context*, uint32_t, int error, void* data) {
    std::unique_ptr<Playing> playing(static_cast<Playing*>(data));
    playing->done({.sound = playing->sound,
                   .played = error == CA_SUCCESS,
                   .problem = error == CA_SUCCESS ? std::string() : ca_strerror(error)});
}

bool Readable(const std::string& file) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error)) {
        return false;
    }
    return std::ifstream(file, std::ios::binary).good();
}

}  // namespace

CanberraPlayer::CanberraPlayer()
    : m_context(std::make_unique<Context>()),
      m_thread([this](std::stop_token stop) { run(std::move(stop)); }) {}

CanberraPlayer::~CanberraPlayer() {
    m_thread.request_stop();
    m_wake.notify_all();
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

void CanberraPlayer::play(const Sound& sound) {
    {
        const std::lock_guard lock(m_mutex);
        m_queue.push_back(sound);
    }
    m_wake.notify_one();
}

void CanberraPlayer::setFinished(Finished finished) {
    const std::lock_guard lock(m_mutex);
    m_finished = std::move(finished);
}

void CanberraPlayer::run(std::stop_token stop) {
    for (;;) {
        Sound sound;
        {
            std::unique_lock lock(m_mutex);
            if (!m_wake.wait(lock, stop, [this] { return !m_queue.empty(); })) {
                break;
            }
            sound = std::move(m_queue.front());
            m_queue.pop_front();
        }
        playOne(sound);
    }
    if (m_context->context) {
        ca_context_destroy(m_context->context);
        m_context->context = nullptr;
    }
}

void CanberraPlayer::playOne(const Sound& sound) {
    if (!sound.file.empty() && !Readable(sound.file)) {
        report({.sound = sound, .problem = "the sound file " + sound.file + " cannot be read"});
        return;
    }
    if (!m_context->context && m_context->openError == CA_SUCCESS) {
        int error = ca_context_create(&m_context->context);
        if (error == CA_SUCCESS) {
            ca_context_change_props(m_context->context, CA_PROP_APPLICATION_NAME, "Zarvo",
                                    CA_PROP_APPLICATION_ID, "example.zarvo.Zarvo", nullptr);
            error = ca_context_open(m_context->context);
        }
        if (error != CA_SUCCESS) {
            if (m_context->context) {
                ca_context_destroy(m_context->context);
                m_context->context = nullptr;
            }
            m_context->openError = error;
        }
    }
    if (!m_context->context) {
        report({.sound = sound,
                .problem = std::string("no sound service: ") + ca_strerror(m_context->openError)});
        return;
    }
    ca_proplist* properties = nullptr;
    ca_proplist_create(&properties);
    if (sound.file.empty()) {
        ca_proplist_sets(properties, CA_PROP_EVENT_ID, sound.name.c_str());
    } else {
        ca_proplist_sets(properties, CA_PROP_MEDIA_FILENAME, sound.file.c_str());
    }
    ca_proplist_sets(properties, CA_PROP_EVENT_DESCRIPTION, "Zarvo alert");
    auto playing = std::make_unique<Playing>(
        Playing{.sound = sound, .done = [this](const Outcome& outcome) { report(outcome); }});
    const int error =
        ca_context_play_full(m_context->context, 0, properties, PlayFinished, playing.get());
    ca_proplist_destroy(properties);
    if (error == CA_SUCCESS) {
        playing.release();  // the finish callback owns it now
        return;
    }
    report({.sound = sound,
            .problem = "cannot play " + (sound.file.empty() ? sound.name : sound.file) + ": " +
                       ca_strerror(error)});
}

void CanberraPlayer::report(const Outcome& outcome) {
    Finished finished;
    bool tell = false;
    {
        const std::lock_guard lock(m_mutex);
        finished = m_finished;
        if (!outcome.played && outcome.problem != ca_strerror(CA_ERROR_CANCELED)) {
            tell = m_reported.insert(outcome.problem).second;
        }
    }
    if (tell) {
        std::cerr << "zarvo: no sound: " << outcome.problem << '\n';
    }
    if (finished) {
        finished(outcome);
    }
}

}  // namespace zarvo
