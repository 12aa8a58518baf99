#pragma once

#include "core/sound_service.h"
#include "core/user_notice.h"

#include <memory>
#include <thread>

namespace mezamerun::sound {

// The sound service of the platform the program runs on: the system's own
// player on Windows, the desktop's sound server or sound card elsewhere. The
// notice hears when the alarm could not be heard.
std::unique_ptr<core::SoundService> makeSystemSoundService(core::UserNotice& notice);

// Loads the libraries of the desktop's sound routes on a thread of their own,
// to be started once the windows are up: neither the start-up nor the first
// beep then waits for them. The thread is joined when the result goes. There
// is nothing to load on Windows, nor when no thread can be started: each
// route then loads its library at its first beep.
std::jthread loadSoundLibrariesInBackground();

} // namespace mezamerun::sound
