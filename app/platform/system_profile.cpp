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
    // Earlier versions wrote to the Windows directory. Run without
    // administrator rights as a 32-bit program, their file went to the user's
    // virtual store instead, which the program read back in its place: that
    // copy is the one the user last saw, so it comes first.
    const std::wstring windows = windowsFolder();
    return std::make_unique<PrivateProfile>(roamingAppDataFolder(),
                                            std::vector<std::wstring>{
                                                virtualStoreFolder(localAppDataFolder(), windows), windows});
#else
    return std::make_unique<IniFileProfile>(userConfigDirectory());
#endif
}

} // namespace mezamerun::platform
