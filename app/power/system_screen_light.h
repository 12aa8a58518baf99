#pragma once

#include "core/screen_light.h"

#include <memory>

namespace mezamerun::power {

// The platform's way of lighting the screen for a ringing alarm.
std::unique_ptr<core::ScreenLight> makeSystemScreenLight();

} // namespace mezamerun::power
