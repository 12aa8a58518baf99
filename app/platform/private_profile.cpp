#ifdef _WIN32

#include "private_profile.h"

#include "profile_file_name.h"

#include <windows.h>

#include <utility>

namespace mezamerun::platform {
namespace {

std::string pathIn(const std::string& folder, std::string_view fileName)
{
    if (folder.empty())
        return {};
    std::string path = folder;
    if (path.back() != '\\' && path.back() != '/')
        path += '\\';
    return path.append(fileName);
}

bool exists(const std::string& path)
{
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool isFile(const std::string& path)
{
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

} // namespace

PrivateProfile::PrivateProfile(std::string folder, std::string earlierFolder)
    : folder_(std::move(folder))
    , earlierFolder_(std::move(earlierFolder))
{
}

std::string PrivateProfile::readString(std::string_view fileName, std::string_view section, std::string_view key)
{
    if (!isBareFileName(fileName) || folder_.empty())
        return {};
    char buffer[256] = {};
    GetPrivateProfileStringA(std::string(section).c_str(), std::string(key).c_str(), "", buffer, sizeof buffer,
                             fileToRead(fileName).c_str());
    return buffer;
}

bool PrivateProfile::writeString(std::string_view fileName, std::string_view section, std::string_view key,
                                 std::string_view value)
{
    if (!isBareFileName(fileName) || folder_.empty())
        return false;
    const std::string file = pathIn(folder_, fileName);
    takeOverEarlierFile(fileName, file);
    return WritePrivateProfileStringA(std::string(section).c_str(), std::string(key).c_str(),
                                      std::string(value).c_str(), file.c_str())
        != FALSE;
}

std::string PrivateProfile::fileToRead(std::string_view fileName) const
{
    std::string file = pathIn(folder_, fileName);
    if (exists(file))
        return file;
    std::string earlier = pathIn(earlierFolder_, fileName);
    return !earlier.empty() && isFile(earlier) ? earlier : file;
}

// The earlier file is only ever read, never written: the Windows directory
// is shared by every user of the machine and writable by administrators only,
// so a write there fails (the very fault that moved the file), and another
// user's settings kept there are not this user's to change.
void PrivateProfile::takeOverEarlierFile(std::string_view fileName, const std::string& file) const
{
    const std::string earlier = pathIn(earlierFolder_, fileName);
    if (earlier.empty() || exists(file) || !isFile(earlier))
        return;
    // Whole, so what this write does not repeat (the places kept when the
    // program last closed minimised, lines of other versions) stays.
    if (CopyFileA(earlier.c_str(), file.c_str(), TRUE) != FALSE) {
        // A copy keeps the attributes; a read-only earlier file must not make
        // the new one unwritable.
        SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_NORMAL);
    }
}

} // namespace mezamerun::platform

#endif
