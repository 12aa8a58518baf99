#pragma once

#include "profile_service.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace mezamerun::core {

// Integer values in the settings file. It holds only the file's name: every
// read and write goes to the file at once, with no copy kept in memory.
class Settings {
public:
    Settings(ProfileService& service, std::string fileName);

    const std::string& fileName() const { return fileName_; }

    // Never fails: a missing value or one that is not an integer gives the default.
    std::int32_t readInteger(std::string_view section, std::string_view key, std::int32_t defaultValue) const;

    // Writes the plain decimal text; raises "Unable to write to <file>" when refused.
    void writeInteger(std::string_view section, std::string_view key, std::int32_t value);

private:
    ProfileService& service_;
    std::string fileName_;
};

// How a stored value reads: "0x"/"0X" before more characters means "$".
std::int32_t readStoredInteger(std::string_view text, std::int32_t defaultValue);

} // namespace mezamerun::core
