#pragma once

#include "core/trouble_channel.h"

#include <string>
#include <string_view>

namespace mezamerun::power {

// What a wake timer says of itself, the same on every platform: a failure
// once per kind, with the notice while no timer is held; a timer held again
// ends the trouble, so that a later failure is told again.
class WakeTrouble {
public:
    explicit WakeTrouble(core::TroubleChannel& troubles) : troubles_(troubles) {}

    void held()
    {
        troubles_.working(kSource);
        troubles_.end(core::Trouble::NoWakeTimer);
    }

    void failed(std::string_view kind, const std::string& problem)
    {
        troubles_.problem(kSource, kind,
                          "cannot wake the machine from sleep for the alarm: " + problem
                              + "; the alarm rings only while the machine is awake");
        troubles_.begin(core::Trouble::NoWakeTimer, problem);
    }

private:
    static constexpr std::string_view kSource = "wake timer";

    core::TroubleChannel& troubles_;
};

} // namespace mezamerun::power
