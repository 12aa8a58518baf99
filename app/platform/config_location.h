#pragma once

#include <filesystem>

namespace mezamerun::platform {

// The user's configuration directory by the XDG rule: $XDG_CONFIG_HOME when it
// is an absolute path, else ~/.config. Empty when neither is known.
std::filesystem::path userConfigDirectory(const char* xdgConfigHome, const char* home);

// The same, from this process's environment.
std::filesystem::path userConfigDirectory();

} // namespace mezamerun::platform
