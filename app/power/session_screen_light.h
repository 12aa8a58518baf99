#pragma once

#include "core/screen_light.h"

namespace mezamerun::power {

class PowerBus;

// Lights the screen on a Linux desktop in both ways a screen may have gone
// dark: the X server's own screen saver, reset on the connection the windows
// already use, and the session's screen saver service, told of user activity
// by the power layer's bus thread. Neither waits for an answer. Without a
// bus (null), the X server alone.
class SessionScreenLight : public core::ScreenLight {
public:
    // `bus` must outlive this object.
    explicit SessionScreenLight(PowerBus* bus) : bus_(bus) {}

    void lightUp() override;

private:
    PowerBus* bus_;
};

} // namespace mezamerun::power
