#pragma once

#include "core/sound_service.h"

#include <memory>

namespace mezamerun::sound {

// The sound service of the platform the program runs on: the system's own
// player on Windows, the desktop's sound server elsewhere.
std::unique_ptr<core::SoundService> makeSystemSoundService();

} // namespace mezamerun::sound
