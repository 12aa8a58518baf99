#pragma once

#include "sound_route.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace mezamerun::sound {

// Plays each beep straight on an ALSA device, as a route that does not go
// through the sound server. The device is opened for the beep and closed
// after it, so nothing holds the sound card between beeps. All the waiting
// on the card happens on a thread of the player's own; play() only hands the
// beep over.
//
// Every call on the device is non-blocking, so that the thread is only held
// up inside a plugin or a configuration hook that hangs. Such a thread is
// left behind when the player goes: what it uses lives as long as it does.
class AlsaPlayer : public SoundRoute {
public:
    using Clock = std::chrono::steady_clock;
    // Where the player reads the time; the tests move it by hand.
    using Now = std::function<Clock::time_point()>;

    // The thread inside ALSA for longer than this means the card does not
    // answer: beeps are turned down at once until it does.
    static constexpr std::chrono::milliseconds kStuckAfter{1500};
    // How long the destructor waits for the thread to end before leaving it
    // behind.
    static constexpr std::chrono::milliseconds kLeaveBehindAfter{200};

    // With no device, each beep goes to the sound card's own default device,
    // as ALSA's configuration names it at that moment (see soundCardDevice).
    explicit AlsaPlayer(Listener listener, std::optional<std::string> device = std::nullopt, Now now = nullptr);
    ~AlsaPlayer() override;
    AlsaPlayer(const AlsaPlayer&) = delete;
    AlsaPlayer& operator=(const AlsaPlayer&) = delete;

    std::optional<RouteFailure> play(const Beep& beep) override;

    class Worker;

private:
    std::shared_ptr<Worker> worker_;
};

} // namespace mezamerun::sound
