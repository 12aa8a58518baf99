#ifdef _WIN32

#include "windows_folders.h"

#include <windows.h>
#include <shlobj.h>

namespace mezamerun::platform {
namespace {

bool isLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// "C:\..." or "\\server\share\...": a path that does not depend on the
// current drive or directory.
bool isAbsolutePath(std::string_view path)
{
    const auto isSeparator = [](char c) { return c == '\\' || c == '/'; };
    if (path.size() >= 3 && isLetter(path[0]) && path[1] == ':' && isSeparator(path[2]))
        return true;
    return path.size() >= 3 && isSeparator(path[0]) && isSeparator(path[1]);
}

std::wstring toWide(std::string_view ansi)
{
    const int size = MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), wide.data(), size);
    return wide;
}

// Empty when the round trip does not give the same name back: a character
// with no place in the code page would turn into another (or into "?").
std::string toAnsi(std::wstring_view wide)
{
    const int size =
        WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string ansi(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), ansi.data(), size, nullptr, nullptr);
    return toWide(ansi) == wide ? ansi : std::string();
}

std::wstring environmentVariable(const wchar_t* name)
{
    const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
    if (size == 0)
        return {};
    std::wstring value(size, L'\0');
    const DWORD length = GetEnvironmentVariableW(name, value.data(), size);
    value.resize(length < size ? length : 0);
    return value;
}

std::wstring knownRoamingAppData()
{
    PWSTR folder = nullptr;
    std::wstring result;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_DEFAULT, nullptr, &folder)))
        result = folder;
    // Freed even after a failure, as the shell asks.
    CoTaskMemFree(folder);
    return result;
}

} // namespace

std::string roamingAppDataFolder(std::string_view appDataVariable, std::string_view knownFolder)
{
    // A relative %APPDATA% would put the settings wherever the program was started.
    return std::string(isAbsolutePath(appDataVariable) ? appDataVariable : knownFolder);
}

std::string roamingAppDataFolder()
{
    return roamingAppDataFolder(toAnsi(environmentVariable(L"APPDATA")), toAnsi(knownRoamingAppData()));
}

std::string windowsFolder()
{
    char buffer[MAX_PATH + 1] = {};
    const UINT length = GetWindowsDirectoryA(buffer, sizeof buffer);
    return length > 0 && length < sizeof buffer ? std::string(buffer, length) : std::string();
}

} // namespace mezamerun::platform

#endif
