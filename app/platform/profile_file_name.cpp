/*
 * Rejects empty, "." and ".." names and any holding a slash, backslash or colon.
 */
#include "profile_file_name.h"

namespace mezamerun::platform {

bool isBareFileName(std::string_view name)
{
    return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\:") == std::string_view::npos;
}

} // namespace mezamerun::platform
