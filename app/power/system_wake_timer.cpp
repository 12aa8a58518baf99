#include "system_wake_timer.h"

#ifdef _WIN32
#include "windows_wake_timer.h"
#else
#include "linux_wake_timer.h"
#endif

namespace mezamerun::power {

std::unique_ptr<core::WakeTimer> makeSystemWakeTimer(core::TroubleChannel& troubles)
{
#ifdef _WIN32
    return std::make_unique<WindowsWakeTimer>(troubles);
#else
    return std::make_unique<LinuxWakeTimer>(troubles, LinuxWakeTimer::helperBesideProgram());
#endif
}

} // namespace mezamerun::power
