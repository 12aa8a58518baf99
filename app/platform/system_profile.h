#pragma once

#include "core/profile_service.h"

#include <memory>

namespace mezamerun::platform {

// The profile-file service of the platform the program runs on: the private
// profile functions on files in the user's roaming application data folder
// on Windows, INI files in the user's configuration directory elsewhere.
std::unique_ptr<core::ProfileService> makeSystemProfileService();

} // namespace mezamerun::platform
