#include "system_sound_service.h"

#ifdef _WIN32
#include "windows_sound_service.h"
#else
#include "alsa_calls.h"
#include "desktop_sound_service.h"
#include "pulse_calls.h"

#include <pthread.h>
#endif

#include <system_error>

namespace mezamerun::sound {

std::unique_ptr<core::SoundService> makeSystemSoundService([[maybe_unused]] core::UserNotice& notice)
{
#ifdef _WIN32
    return std::make_unique<WindowsSoundService>();
#else
    return std::make_unique<DesktopSoundService>(DesktopSoundService::defaultSearchDirectories(),
                                                 DesktopSoundService::systemBell(),
                                                 DesktopSoundService::standardErrorReport(), &notice);
#endif
}

std::jthread loadSoundLibrariesInBackground()
{
#ifdef _WIN32
    return {};
#else
    try {
        return std::jthread([] {
            pthread_setname_np(pthread_self(), "mezamerun-load");
            loadPulse();
            loadAlsa();
        });
    } catch (const std::system_error&) {
        return {};
    }
#endif
}

} // namespace mezamerun::sound
