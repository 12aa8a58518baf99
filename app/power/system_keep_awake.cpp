#include "system_keep_awake.h"

#ifdef _WIN32
#include "windows_keep_awake.h"
#else
#include "logind_keep_awake.h"
#endif

namespace mezamerun::power {

std::unique_ptr<core::KeepAwake> makeSystemKeepAwake()
{
#ifdef _WIN32
    return std::make_unique<WindowsKeepAwake>();
#else
    return std::make_unique<LogindKeepAwake>();
#endif
}

} // namespace mezamerun::power
