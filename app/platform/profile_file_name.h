#pragma once

#include <string_view>

namespace mezamerun::platform {

// Only a bare file name is taken, so a name can never reach outside the
// directory the profile layer keeps its files in.
bool isBareFileName(std::string_view name);

} // namespace mezamerun::platform
