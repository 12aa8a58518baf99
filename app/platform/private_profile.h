#pragma once

#ifdef _WIN32

#include "core/profile_service.h"

namespace mezamerun::platform {

// Windows keeps a profile file given by a bare name in the Windows directory,
// through its private profile functions.
class PrivateProfile : public core::ProfileService {
public:
    std::string readString(std::string_view fileName, std::string_view section, std::string_view key) override;
    bool writeString(std::string_view fileName, std::string_view section, std::string_view key,
                     std::string_view value) override;
};

} // namespace mezamerun::platform

#endif
