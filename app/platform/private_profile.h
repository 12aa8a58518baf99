#pragma once

#ifdef _WIN32

#include "core/profile_service.h"

#include <string>
#include <vector>

namespace mezamerun::platform {

// Profile files kept in one folder (the user's roaming application data)
// through Windows' private profile functions, always given a full path. A file
// not yet made there is read from the first earlier folder that holds one
// (where earlier versions kept it), and its first write starts from a copy of
// that one, so nothing stored there is lost.
//
// Folders are taken in UTF-16 and the files reached through the wide-character
// functions, so a folder outside the ANSI code page works too. Names, keys and
// values stay in the ANSI code page, and the files keep the bytes the ANSI
// functions would write: those functions convert to and from it the same way.
class PrivateProfile : public core::ProfileService {
public:
    PrivateProfile(std::wstring folder, std::vector<std::wstring> earlierFolders);

    std::string readString(std::string_view fileName, std::string_view section, std::string_view key) override;
    bool writeString(std::string_view fileName, std::string_view section, std::string_view key,
                     std::string_view value) override;

private:
    std::wstring fileToRead(const std::wstring& fileName) const;
    std::wstring earlierFile(const std::wstring& fileName) const;
    void takeOverEarlierFile(const std::wstring& fileName, const std::wstring& file) const;

    std::wstring folder_;
    std::vector<std::wstring> earlierFolders_;
};

} // namespace mezamerun::platform

#endif
