#ifdef _WIN32

#include "private_profile.h"

#include <windows.h>

#include <string>

namespace mezamerun::platform {

std::string PrivateProfile::readString(std::string_view fileName, std::string_view section, std::string_view key)
{
    char buffer[256] = {};
    GetPrivateProfileStringA(std::string(section).c_str(), std::string(key).c_str(), "", buffer,
                             sizeof buffer, std::string(fileName).c_str());
    return buffer;
}

bool PrivateProfile::writeString(std::string_view fileName, std::string_view section, std::string_view key,
                                 std::string_view value)
{
    return WritePrivateProfileStringA(std::string(section).c_str(), std::string(key).c_str(),
                                      std::string(value).c_str(), std::string(fileName).c_str())
        != FALSE;
}

} // namespace mezamerun::platform

#endif
