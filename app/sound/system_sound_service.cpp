#include "system_sound_service.h"

#ifdef _WIN32
#include "windows_sound_service.h"
#else
#include "pulse_sound_service.h"
#endif

namespace mezamerun::sound {

std::unique_ptr<core::SoundService> makeSystemSoundService()
{
#ifdef _WIN32
    return std::make_unique<WindowsSoundService>();
#else
    return std::make_unique<PulseSoundService>();
#endif
}

} // namespace mezamerun::sound
