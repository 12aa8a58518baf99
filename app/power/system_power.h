#pragma once

#include "core/keep_awake.h"
#include "core/screen_light.h"
#include "core/trouble_channel.h"

#include <memory>

namespace mezamerun::power {

// The platform's ways of keeping the machine awake and of lighting its
// screen, sharing what they talk through: the thread's execution state and
// the display's on Windows; elsewhere one bus thread for logind's and the
// desktop's locks and the screen saver, plus the X server's own screen saver.
struct SystemPower {
    std::unique_ptr<core::KeepAwake> keepAwake;
    std::unique_ptr<core::ScreenLight> screenLight; // may use keepAwake's thread: goes first
};

// The trouble channel, which must outlive both, hears when nothing keeps the
// machine awake, and when something does again.
SystemPower makeSystemPower(core::TroubleChannel& troubles);

} // namespace mezamerun::power
