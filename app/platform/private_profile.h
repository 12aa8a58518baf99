#pragma once

#ifdef _WIN32

#include "core/profile_service.h"

#include <string>

namespace mezamerun::platform {

// Profile files kept in one folder (the user's roaming application data)
// through Windows' private profile functions, always given a full path. A file
// not yet made there is read from the earlier folder (the Windows directory,
// where earlier versions kept it), and its first write starts from a copy of
// that one, so nothing stored there is lost.
class PrivateProfile : public core::ProfileService {
public:
    PrivateProfile(std::string folder, std::string earlierFolder);

    std::string readString(std::string_view fileName, std::string_view section, std::string_view key) override;
    bool writeString(std::string_view fileName, std::string_view section, std::string_view key,
                     std::string_view value) override;

private:
    std::string fileToRead(std::string_view fileName) const;
    void takeOverEarlierFile(std::string_view fileName, const std::string& file) const;

    std::string folder_;
    std::string earlierFolder_;
};

} // namespace mezamerun::platform

#endif
