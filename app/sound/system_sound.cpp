#include "system_sound.h"

#ifdef _WIN32
#include "windows_output_level.h"
#include "windows_sound_service.h"
#else
#include "alsa_calls.h"
#include "desktop_sound_service.h"
#include "level_record_file.h"
#include "pulse_calls.h"
#include "pulse_levels.h"
#include "pulse_session.h"

#include <pthread.h>
#endif

#include <system_error>

namespace mezamerun::sound {

SystemSound makeSystemSound(core::TroubleChannel& troubles)
{
#ifdef _WIN32
    return {std::make_unique<WindowsSoundService>(),
            std::make_unique<WindowsOutputLevel>(
                [&troubles](const std::string& line) { troubles.problem({"output level", line}, line); })};
#else
    const auto session = std::make_shared<PulseSession>();
    return {std::make_unique<DesktopSoundService>(DesktopSoundService::defaultSearchDirectories(),
                                                  DesktopSoundService::systemBell(), troubles,
                                                  DesktopSoundService::systemRoutes(session)),
            std::make_unique<PulseLevels>(session, troubles, LevelRecordFile::inRuntimeDirectory())};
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
