#include "system_sound_service.h"

#ifdef _WIN32
#include "windows_sound_service.h"
#else
#include "desktop_sound_service.h"
#endif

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

} // namespace mezamerun::sound
