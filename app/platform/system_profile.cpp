#include "system_profile.h"

#ifdef _WIN32
#include "private_profile.h"
#include "windows_folders.h"
#else
#include "config_location.h"
#include "ini_file_profile.h"
#endif

namespace mezamerun::platform {

std::unique_ptr<core::ProfileService> makeSystemProfileService()
{
#ifdef _WIN32
    return std::make_unique<PrivateProfile>(roamingAppDataFolder(), windowsFolder());
#else
    return std::make_unique<IniFileProfile>(userConfigDirectory());
#endif
}

} // namespace mezamerun::platform
