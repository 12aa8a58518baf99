#pragma once

#include "wave_file.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace mezamerun::sound {

// A beep that could not start within this long of being asked for is not
// played any more: it would come out of rhythm, the next one being due
// within the second. The first beep of a connection waits for the
// connection and the upload, which takes this long at most on a loaded
// machine.
inline constexpr std::chrono::milliseconds kLatestStart{250};

// One beep of the alarm, as the routes get it: which sound, under which name
// a sound server caches it, and when it was asked for, so that a route can
// tell a beep that is too late to be worth starting.
struct Beep {
    std::uint64_t number = 0; // grows with every play asked for
    std::string cacheName;
    std::shared_ptr<const WaveSound> sound;
    std::chrono::steady_clock::time_point askedAt;
};

// One way of making a beep heard: the sound server, the sound card, the
// bell. play() never waits on anything outside the process: it says at once
// whether the route took the beep. A route that took it may still find out
// later that it cannot play it; it then calls its Failed callback, on a
// thread of its own, never from inside play().
class SoundRoute {
public:
    // The beep that failed and why, in words. Must not call back into the
    // route that reports it.
    using Failed = std::function<void(std::uint64_t beepNumber, const std::string& reason)>;

    virtual ~SoundRoute() = default;

    // Empty when the route took the beep, cutting off the one it still
    // plays; otherwise why it could not, in words.
    virtual std::optional<std::string> play(const Beep& beep) = 0;
};

} // namespace mezamerun::sound
