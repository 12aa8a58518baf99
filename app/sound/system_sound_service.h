#pragma once

#include "core/sound_service.h"
#include "core/user_notice.h"

#include <memory>

namespace mezamerun::sound {

// The sound service of the platform the program runs on: the system's own
// player on Windows, the desktop's sound server or sound card elsewhere. The
// notice hears when the alarm could not be heard.
std::unique_ptr<core::SoundService> makeSystemSoundService(core::UserNotice& notice);

} // namespace mezamerun::sound
