#pragma once

#include "core/screen_light.h"
#include "screen_saver_activity.h"

#include <chrono>
#include <string>

namespace mezamerun::power {

// Lights the screen on a Linux desktop in both ways a screen may have gone
// dark: the X server's own screen saver, reset on the connection the windows
// already use, and the session's screen saver service, told of user activity
// over the session bus. Neither waits for an answer. An empty address: no
// session bus, the X server alone.
class SessionScreenLight : public core::ScreenLight {
public:
    explicit SessionScreenLight(std::string sessionBusAddress,
                                std::chrono::milliseconds answerTimeout = ScreenSaverActivity::kAnswerTimeout);

    void lightUp() override;

private:
    ScreenSaverActivity activity_;
};

} // namespace mezamerun::power
