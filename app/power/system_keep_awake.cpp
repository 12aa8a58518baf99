#include "system_keep_awake.h"

#ifdef _WIN32
#include "windows_keep_awake.h"
#else
#include "bus_keep_awake.h"
#endif

namespace mezamerun::power {

std::unique_ptr<core::KeepAwake> makeSystemKeepAwake(core::TroubleChannel& troubles)
{
#ifdef _WIN32
    return std::make_unique<WindowsKeepAwake>(troubles);
#else
    return std::make_unique<BusKeepAwake>(BusAddresses::fromEnvironment(), troubles);
#endif
}

} // namespace mezamerun::power
