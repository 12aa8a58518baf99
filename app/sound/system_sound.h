#pragma once

#include "core/audible_output.h"
#include "core/sound_service.h"
#include "core/trouble_channel.h"

#include <memory>
#include <thread>

namespace mezamerun::sound {

// The program's sound on the platform it runs on: the alarm's beeps, and the
// outputs that play them made heard while it rings. On Windows the system's
// own player and its default render endpoint; on the desktop the sound
// server, over one session that both share, else the sound card, else the
// bell. What goes wrong is said through `troubles`, which must outlive both.
struct SystemSound {
    std::unique_ptr<core::SoundService> service;
    std::unique_ptr<core::AudibleOutput> output;
};
SystemSound makeSystemSound(core::TroubleChannel& troubles);

// Loads the libraries of the desktop's sound routes on a thread of their own,
// to be started once the windows are up: neither the start-up nor the first
// beep then waits for them. The thread is joined when the result goes. There
// is nothing to load on Windows, nor when no thread can be started: each
// route then loads its library at its first beep.
std::jthread loadSoundLibrariesInBackground();

} // namespace mezamerun::sound
