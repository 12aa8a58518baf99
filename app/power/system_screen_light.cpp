#include "system_screen_light.h"

#ifdef _WIN32
#include "windows_screen_light.h"
#else
#include "session_screen_light.h"
#endif

namespace mezamerun::power {

std::unique_ptr<core::ScreenLight> makeSystemScreenLight()
{
#ifdef _WIN32
    return std::make_unique<WindowsScreenLight>();
#else
    return std::make_unique<SessionScreenLight>(ScreenSaverActivity::sessionBusAddress());
#endif
}

} // namespace mezamerun::power
