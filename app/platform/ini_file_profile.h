#pragma once

#include "core/profile_service.h"

#include <filesystem>

namespace mezamerun::platform {

// Profile files in the INI form, kept in one directory. A write replaces the
// whole file at once (a new file beside it, renamed over it), so a crash or a
// full disk never leaves half a settings file behind.
class IniFileProfile : public core::ProfileService {
public:
    explicit IniFileProfile(std::filesystem::path directory);

    std::string readString(std::string_view fileName, std::string_view section, std::string_view key) override;
    bool writeString(std::string_view fileName, std::string_view section, std::string_view key,
                     std::string_view value) override;

private:
    std::filesystem::path directory_;
};

} // namespace mezamerun::platform
