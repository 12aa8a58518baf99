#pragma once

#include "core/sound_service.h"

#include <memory>

namespace mezamerun::sound {

// The sound service of the platform the program runs on: the system's own
// player on Windows, Qt's sound effects elsewhere.
std::unique_ptr<core::SoundService> makeSystemSoundService();

} // namespace mezamerun::sound
