#pragma once

#include "core/screen_light.h"

namespace mezamerun::power {

// Tells Windows at each ringing tick that the display is required: that
// restarts the display's idle time, and turns the display on where a machine
// woken by a timer would otherwise keep it off.
class WindowsScreenLight : public core::ScreenLight {
public:
    void lightUp() override;
};

} // namespace mezamerun::power
