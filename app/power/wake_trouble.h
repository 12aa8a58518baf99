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
    // Why no timer is held; each is said once, until a timer is held again.
    enum class Failure { OutOfRange, HelperMissing, HelperCrashed, HelperRefused, NoTimer, NotSet, NoResume };

    explicit WakeTrouble(core::TroubleChannel& troubles) : troubles_(troubles) {}

    void held()
    {
        troubles_.sourceWorking(kSource);
        troubles_.end(core::Trouble::NoWakeTimer);
    }

    // With no moment to wake for, a missing timer keeps no one asleep.
    void noneWanted() { troubles_.end(core::Trouble::NoWakeTimer); }

    // The line says the reason already: the notice adds none of its own.
    void failed(Failure why, const std::string& problem)
    {
        troubles_.problem({kSource, kindOf(why)},
                          "cannot wake the machine from sleep for the alarm: " + problem
                              + "; the alarm rings only while the machine is awake");
        troubles_.begin(core::Trouble::NoWakeTimer, {});
    }

private:
    static constexpr std::string_view kSource = "wake timer";

    static constexpr std::string_view kindOf(Failure why)
    {
        switch (why) {
        case Failure::OutOfRange: return "out-of-range";
        case Failure::HelperMissing: return "helper-missing";
        case Failure::HelperCrashed: return "helper-crashed";
        case Failure::HelperRefused: return "helper-refused";
        case Failure::NoTimer: return "no-timer";
        case Failure::NotSet: return "not-set";
        case Failure::NoResume: return "no-resume";
        }
        return "unknown";
    }

    core::TroubleChannel& troubles_;
};

} // namespace mezamerun::power
