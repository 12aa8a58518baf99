#ifdef _WIN32

#include "private_profile.h"

#include "profile_file_name.h"

#include <windows.h>

#include <utility>

namespace mezamerun::platform {
namespace {

// Text of the ANSI code page, as the ANSI profile functions take and give it.
std::wstring toWide(std::string_view ansi)
{
    if (ansi.empty())
        return {};
    const int size = MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), wide.data(), size);
    return wide;
}

std::string toAnsi(std::wstring_view wide)
{
    if (wide.empty())
        return {};
    const int size =
        WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string ansi(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), ansi.data(), size, nullptr, nullptr);
    return ansi;
}

std::wstring pathIn(const std::wstring& folder, const std::wstring& fileName)
{
    if (folder.empty())
        return {};
    std::wstring path = folder;
    if (path.back() != L'\\' && path.back() != L'/')
        path += L'\\';
    return path.append(fileName);
}

bool exists(const std::wstring& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool isFile(const std::wstring& path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

} // namespace

PrivateProfile::PrivateProfile(std::wstring folder, std::vector<std::wstring> earlierFolders)
    : folder_(std::move(folder))
    , earlierFolders_(std::move(earlierFolders))
{
}

std::string PrivateProfile::readString(std::string_view fileName, std::string_view section, std::string_view key)
{
    if (!isBareFileName(fileName) || folder_.empty())
        return {};
    wchar_t buffer[256] = {};
    const DWORD length = GetPrivateProfileStringW(toWide(section).c_str(), toWide(key).c_str(), L"", buffer,
                                                  sizeof buffer / sizeof buffer[0],
                                                  fileToRead(toWide(fileName)).c_str());
    return toAnsi(std::wstring_view(buffer, length));
}

bool PrivateProfile::writeString(std::string_view fileName, std::string_view section, std::string_view key,
                                 std::string_view value)
{
    if (!isBareFileName(fileName) || folder_.empty())
        return false;
    const std::wstring name = toWide(fileName);
    const std::wstring file = pathIn(folder_, name);
    takeOverEarlierFile(name, file);
    // A file this makes is written in the ANSI code page, as by the ANSI
    // function; one already there keeps its encoding.
    return WritePrivateProfileStringW(toWide(section).c_str(), toWide(key).c_str(), toWide(value).c_str(),
                                      file.c_str())
        != FALSE;
}

std::wstring PrivateProfile::fileToRead(const std::wstring& fileName) const
{
    std::wstring file = pathIn(folder_, fileName);
    if (exists(file))
        return file;
    std::wstring earlier = earlierFile(fileName);
    return earlier.empty() ? file : earlier;
}

// The first earlier folder holding the file; empty when none does.
std::wstring PrivateProfile::earlierFile(const std::wstring& fileName) const
{
    for (const std::wstring& folder : earlierFolders_) {
        std::wstring earlier = pathIn(folder, fileName);
        if (!earlier.empty() && isFile(earlier))
            return earlier;
    }
    return {};
}

// The earlier file is only ever read, never written: the Windows directory
// is shared by every user of the machine and writable by administrators only,
// so a write there fails (the very fault that moved the file), and another
// user's settings kept there are not this user's to change.
void PrivateProfile::takeOverEarlierFile(const std::wstring& fileName, const std::wstring& file) const
{
    if (exists(file))
        return;
    const std::wstring earlier = earlierFile(fileName);
    if (earlier.empty())
        return;
    // Whole, so what this write does not repeat (the places kept when the
    // program last closed minimised, lines of other versions) stays.
    if (CopyFileW(earlier.c_str(), file.c_str(), TRUE) != FALSE) {
        // A copy keeps the attributes; a read-only earlier file must not make
        // the new one unwritable.
        SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL);
    }
}

} // namespace mezamerun::platform

#endif
