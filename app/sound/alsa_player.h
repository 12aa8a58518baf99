#pragma once

#include "sound_route.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

struct _snd_pcm;

namespace mezamerun::sound {

struct AlsaCalls;

// Plays each beep straight on an ALSA device, for desktops with no sound
// server. The device is opened for the beep and closed after it, so nothing
// holds the sound card between beeps. All the waiting on the card happens on
// a thread of the player's own; play() only hands the beep over.
class AlsaPlayer : public SoundRoute {
public:
    using Clock = std::chrono::steady_clock;
    // Where the player reads the time; the tests move it by hand.
    using Now = std::function<Clock::time_point()>;

    // One ALSA call running longer than this means the card does not answer.
    static constexpr std::chrono::milliseconds kStuckAfter{1500};

    explicit AlsaPlayer(Failed onFailed, std::string device = "default", Now now = nullptr);
    ~AlsaPlayer() override;
    AlsaPlayer(const AlsaPlayer&) = delete;
    AlsaPlayer& operator=(const AlsaPlayer&) = delete;

    std::optional<std::string> play(const Beep& beep) override;

private:
    void run();
    void playBeep(const Beep& beep);
    std::optional<std::string> feed(_snd_pcm* pcm, const Beep& beep);
    std::optional<std::string> waitForTheEnd(_snd_pcm* pcm, long chunkFrames);
    bool cutOff();
    bool newerBeepOrStop() const; // with the mutex held
    std::optional<std::string> tooLate(const Beep& beep) const;
    std::string deviceWords() const;
    std::string errorWords(long error) const;

    // Runs one ALSA call, marked as running so that play() can tell a card
    // that hangs in it.
    template <typename Call>
    auto insideAlsa(Call call);

    // Loaded at the first beep, before the worker starts.
    const AlsaCalls* alsa_ = nullptr;
    Failed onFailed_;
    const std::string device_;
    const Now now_;

    std::mutex mutex_;
    std::condition_variable wake_;
    // From here on, only with the mutex held.
    std::optional<Beep> waiting_;
    std::optional<Clock::time_point> inAlsaSince_;
    bool stopping_ = false;
    std::thread worker_;
};

} // namespace mezamerun::sound
