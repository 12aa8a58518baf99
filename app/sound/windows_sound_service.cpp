#include "windows_sound_service.h"

#include "sound_name.h"

#include <string>

// <mmsystem.h> needs the types of <windows.h> and must come after it.
#include <windows.h>
#include <mmsystem.h>

namespace mezamerun::sound {

void WindowsSoundService::playAsync(std::string_view soundName)
{
    // PlaySound takes a path as readily as a name; only a bare name goes through.
    if (!isBareSoundName(soundName))
        return;
    const std::string name(soundName);
    // Failure is not an error for the alarm: PlaySound already falls back to the
    // system's default sound when the name is not found.
    static_cast<void>(PlaySoundA(name.c_str(), nullptr, SND_ASYNC));
}

} // namespace mezamerun::sound
