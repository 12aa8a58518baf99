#pragma once

#include "wave_file.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace mezamerun::sound {

// How long a route has to start a beep. A beep that could not start by then
// would come out of rhythm, the next one being due within the second: the
// route counts as failed for it, the next route gets it, and should the
// first one start it after all, it is ended at once, never heard late.
inline constexpr std::chrono::milliseconds kLatestStart{250};

// One beep of the alarm, as the routes get it: which sound, under which name
// a sound server caches it, and by when it must have started on this route.
struct Beep {
    std::uint64_t number = 0; // grows with every play asked for
    std::string cacheName;
    std::shared_ptr<const WaveSound> sound;
    std::chrono::steady_clock::time_point startBy;
};

// Why a route could not play a beep. The kind is what the report says once
// ("late", "no-server", "open"...); the detail is the words, which may
// change from one beep to the next.
struct RouteFailure {
    std::string kind;
    std::string detail;
};

// One way of making a beep heard: the sound server, the sound card, the
// bell. play() never waits on anything outside the process: it says at once
// whether the route took the beep. A route that took it tells later, on a
// thread of its own and never from inside play(), that the beep started, or
// that it cannot play it.
class SoundRoute {
public:
    // Neither may call back into the route that calls it.
    struct Listener {
        std::function<void(std::uint64_t beepNumber)> started;
        std::function<void(std::uint64_t beepNumber, const RouteFailure& failure)> failed;
    };

    virtual ~SoundRoute() = default;

    // Empty when the route took the beep, cutting off the one it still
    // plays; otherwise why it could not.
    virtual std::optional<RouteFailure> play(const Beep& beep) = 0;

    // Whether the route fails a beep it has not started by its startBy by
    // itself, on a thread that never waits on anything outside. Otherwise
    // the caller has to watch the moment for it.
    virtual bool failsLateBeepsItself() const { return false; }
};

} // namespace mezamerun::sound
