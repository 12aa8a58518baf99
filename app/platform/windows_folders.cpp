/*
 * Resolves the Windows folders that settings live in, as wide strings. An environment variable
 * holding an absolute path wins over the shell's known folder, and a relative one falls back to
 * it. The Windows directory comes from the system. The VirtualStore copy of a folder on a drive is
 * built under the local application data folder. Only drive-rooted or double-separator paths count
 * as absolute.
 */
#ifdef _WIN32

#include "windows_folders.h"

#include <windows.h>
#include <shlobj.h>

namespace mezamerun::platform {
namespace {

bool isLetter(wchar_t c)
{
    return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z');
}

bool isSeparator(wchar_t c)
{
    return c == L'\\' || c == L'/';
}

bool isDriveAbsolutePath(std::wstring_view path)
{
    return path.size() >= 3 && isLetter(path[0]) && path[1] == L':' && isSeparator(path[2]);
}

// "C:\..." or "\\server\share\...": a path that does not depend on the
// current drive or directory.
bool isAbsolutePath(std::wstring_view path)
{
    return isDriveAbsolutePath(path) || (path.size() >= 3 && isSeparator(path[0]) && isSeparator(path[1]));
}

std::wstring environmentVariable(const wchar_t* name)
{
    // A zero from the size query means unset; for a 12-character value this call returns 13,
    // counting the terminator, and the second call returns 12.
    const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
    if (size == 0)
        return {};
    std::wstring value(size, L'\0');
    const DWORD length = GetEnvironmentVariableW(name, value.data(), size);
    // A length not below the buffer size means the value changed size between the two calls, and a
    // zero means failure; both give an empty result rather than a cut one.
    value.resize(length < size ? length : 0);
    return value;
}

std::wstring knownFolder(REFKNOWNFOLDERID id)
{
    PWSTR folder = nullptr;
    std::wstring result;
    if (SUCCEEDED(SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &folder)))
        result = folder;
    // Freed even after a failure, as the shell asks.
    CoTaskMemFree(folder);
    return result;
}

// A relative variable would put the files wherever the program was started.
std::wstring absoluteVariableElseKnown(std::wstring_view variable, std::wstring_view known)
{
    // An empty or relative variable yields known, which may itself be empty when the shell call
    // failed.
    return std::wstring(isAbsolutePath(variable) ? variable : known);
}

} // namespace

std::wstring roamingAppDataFolder(std::wstring_view appDataVariable, std::wstring_view knownFolder)
{
    return absoluteVariableElseKnown(appDataVariable, knownFolder);
}

std::wstring roamingAppDataFolder()
{
    return roamingAppDataFolder(environmentVariable(L"APPDATA"), knownFolder(FOLDERID_RoamingAppData));
}

std::wstring localAppDataFolder()
{
    return absoluteVariableElseKnown(environmentVariable(L"LOCALAPPDATA"), knownFolder(FOLDERID_LocalAppData));
}

std::wstring windowsFolder()
{
    // The same two-call pattern as environmentVariable: the first size counts the terminator, and
    // a second length that does not fit gives empty.
    const UINT size = GetWindowsDirectoryW(nullptr, 0);
    if (size == 0)
        return {};
    std::wstring folder(size, L'\0');
    const UINT length = GetWindowsDirectoryW(folder.data(), size);
    folder.resize(length < size ? length : 0);
    return folder;
}

std::wstring virtualStoreFolder(std::wstring_view localAppData, std::wstring_view folder)
{
    // A UNC or relative folder has no drive letter to strip, so no store path is built for it.
    if (localAppData.empty() || !isDriveAbsolutePath(folder))
        return {};
    std::wstring store(localAppData);
    if (!isSeparator(store.back()))
        store += L'\\';
    store += L"VirtualStore";
    // The folder's path without its drive: "C:\Windows" -> "\Windows".
    std::wstring_view rest = folder.substr(2);
    // Trailing separators are trimmed but a lone root is kept. For "C:\Windows\" this appends
    // "\Windows"; for "C:\" rest is "\", nothing is appended, and the VirtualStore folder itself
    // is returned.
    while (rest.size() > 1 && isSeparator(rest.back()))
        rest.remove_suffix(1);
    if (rest.size() > 1)
        store.append(rest);
    return store;
}

} // namespace mezamerun::platform

#endif
