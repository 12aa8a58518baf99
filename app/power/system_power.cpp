#include "system_power.h"

#ifdef _WIN32
#include "windows_keep_awake.h"
#include "windows_screen_light.h"
#else
#include "power_bus.h"
#include "session_screen_light.h"
#endif

namespace mezamerun::power {

SystemPower makeSystemPower(core::TroubleChannel& troubles)
{
#ifdef _WIN32
    return {std::make_unique<WindowsKeepAwake>(troubles), std::make_unique<WindowsScreenLight>()};
#else
    auto bus = std::make_unique<PowerBus>(BusAddresses::fromEnvironment(), troubles);
    auto light = std::make_unique<SessionScreenLight>(bus.get());
    return {std::move(bus), std::move(light)};
#endif
}

} // namespace mezamerun::power
