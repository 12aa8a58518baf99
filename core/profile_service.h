#pragma once

#include <string>
#include <string_view>

namespace mezamerun::core {

// Values kept by section and key in a profile file named by a bare file name;
// where that name lives is the service's business.
class ProfileService {
public:
    virtual ~ProfileService() = default;
    // The value's text; empty when the file, the section or the key is missing.
    virtual std::string readString(std::string_view fileName, std::string_view section, std::string_view key) = 0;
    // Creates the file, section or key as needed and leaves all other lines as
    // they were. False when the value could not be written.
    virtual bool writeString(std::string_view fileName, std::string_view section, std::string_view key,
                             std::string_view value) = 0;
};

} // namespace mezamerun::core
