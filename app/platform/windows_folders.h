#pragma once

#ifdef _WIN32

#include <string>
#include <string_view>

namespace mezamerun::platform {

// Folders in the ANSI code page, the form the profile functions take. A folder
// the code page cannot spell is unknown (empty): its name would lead elsewhere.

// The user's roaming application data folder: %APPDATA% when it is an
// absolute path, else the folder the shell knows. Empty when neither is known.
std::string roamingAppDataFolder(std::string_view appDataVariable, std::string_view knownFolder);

// The same, from this process's environment and the shell.
std::string roamingAppDataFolder();

// The Windows directory, where earlier versions kept the settings file.
std::string windowsFolder();

} // namespace mezamerun::platform

#endif
