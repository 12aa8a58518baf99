#pragma once

#ifdef _WIN32

#include <string>
#include <string_view>

namespace mezamerun::platform {

// Folders as the system spells them, in UTF-16: a user's profile may lie in a
// folder the ANSI code page cannot spell (a Cyrillic user name on a Western
// system), and that folder must still be found and written to.

// The user's roaming application data folder: %APPDATA% when it is an
// absolute path, else the folder the shell knows. Empty when neither is known.
std::wstring roamingAppDataFolder(std::wstring_view appDataVariable, std::wstring_view knownFolder);

// The same, from this process's environment and the shell.
std::wstring roamingAppDataFolder();

// The user's local application data folder, by the same rule from
// %LOCALAPPDATA% and the shell.
std::wstring localAppDataFolder();

// The Windows directory, where earlier versions kept the settings file.
std::wstring windowsFolder();

// Where Windows kept, in the user's local application data folder, the files
// that a program without administrator rights wrote to the given folder
// ("C:\Windows" -> "<local>\VirtualStore\Windows"): earlier versions, run as
// 32-bit programs, had their writes to the Windows directory put there. Empty
// when either folder is unknown or the folder is not on a drive.
std::wstring virtualStoreFolder(std::wstring_view localAppData, std::wstring_view folder);

} // namespace mezamerun::platform

#endif
