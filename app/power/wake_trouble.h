#pragma once

#include "core/trouble_channel.h"

#include <string>
#include <string_view>

namespace mezamerun::power {

// What a wake timer says of itself, the same on every platform: a failure
// once per kind on standard error, with the notice while no timer is held
// for a moment that is wanted. A timer held again, or no moment wanted any
// more (disarmed, ringing, released), ends the trouble, so that a later
// failure is told again.
class WakeTrouble {
public:
    explicit WakeTrouble(core::TroubleChannel& troubles) : troubles_(troubles) {}

    void held()
    {
        troubles_.working(kSource);
        troubles_.end(core::Trouble::NoWakeTimer);
    }

    // With no moment to wake for, a missing timer keeps no one asleep.
    void noneWanted() { troubles_.end(core::Trouble::NoWakeTimer); }

    // The line says the reason already: the notice adds none of its own.
    void failed(std::string_view kind, const std::string& problem)
    {
        troubles_.problem(kSource, kind,
                          "cannot wake the machine from sleep for the alarm: " + problem
                              + "; the alarm rings only while the machine is awake");
        troubles_.begin(core::Trouble::NoWakeTimer, {});
    }

private:
    static constexpr std::string_view kSource = "wake timer";

    core::TroubleChannel& troubles_;
};

} // namespace mezamerun::power
