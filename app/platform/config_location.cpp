/*
 * Finds the user's configuration directory by the XDG rule: one overload works from the values it
 * is given, the other reads the process environment and, off Windows, falls back to the password
 * database when HOME is missing.
 */
#include "config_location.h"

#include <cstdlib>

#ifndef _WIN32
#include <pwd.h>
#include <unistd.h>
#endif

namespace mezamerun::platform {

std::filesystem::path userConfigDirectory(const char* xdgConfigHome, const char* home)
{
    // A relative XDG_CONFIG_HOME is invalid and must be ignored.
    if (xdgConfigHome && *xdgConfigHome && std::filesystem::path(xdgConfigHome).is_absolute())
        return xdgConfigHome;
    if (home && *home)
        return std::filesystem::path(home) / ".config";
    return {};
}

std::filesystem::path userConfigDirectory()
{
    const char* home = std::getenv("HOME");
#ifndef _WIN32
    // An empty HOME counts as unset, so HOME="" for uid 1000 takes pw_dir from that user's passwd
    // entry instead.
    if (!home || !*home) {
        if (const passwd* entry = getpwuid(getuid()))
            home = entry->pw_dir;
    }
#endif
    return userConfigDirectory(std::getenv("XDG_CONFIG_HOME"), home);
}

} // namespace mezamerun::platform
