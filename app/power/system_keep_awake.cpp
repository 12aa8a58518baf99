#include "system_keep_awake.h"

#ifdef _WIN32
#include "windows_keep_awake.h"
#else
#include "bus_keep_awake.h"
#endif

namespace mezamerun::power {

std::unique_ptr<core::KeepAwake> makeSystemKeepAwake(core::UserNotice& notice)
{
#ifdef _WIN32
    return std::make_unique<WindowsKeepAwake>(&notice);
#else
    return std::make_unique<BusKeepAwake>(BusAddresses::fromEnvironment(), &notice);
#endif
}

} // namespace mezamerun::power
