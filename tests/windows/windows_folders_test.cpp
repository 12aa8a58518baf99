#include "ansi_code_page.h"
#include "core/settings.h"
#include "platform/system_profile.h"
#include "platform/windows_folders.h"
#include "support/temp_dir.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace mezamerun::platform {
namespace {

using test::inAnsiCodePage;
using test::kNameOutsideTheCodePage;
using test::readFile;
using test::TempDir;
using test::writeFile;

struct FolderCase {
    const wchar_t* appData;
    const wchar_t* known;
    const wchar_t* expected;
};

class RoamingAppDataRule : public ::testing::TestWithParam<FolderCase> {};

TEST_P(RoamingAppDataRule, TakesAnAbsoluteAppDataElseTheKnownFolder)
{
    EXPECT_EQ(roamingAppDataFolder(GetParam().appData, GetParam().known), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Values, RoamingAppDataRule,
    ::testing::Values(
        FolderCase{L"D:\\Profiles\\kei\\Roaming", L"C:\\Users\\kei\\AppData\\Roaming", L"D:\\Profiles\\kei\\Roaming"},
        FolderCase{L"\\\\server\\home\\kei", L"C:\\Users\\kei\\AppData\\Roaming", L"\\\\server\\home\\kei"},
        FolderCase{L"C:\\Users\\\u041f\u0451\u0442\u0440\\AppData\\Roaming", L"C:\\Users\\kei\\AppData\\Roaming",
                   L"C:\\Users\\\u041f\u0451\u0442\u0440\\AppData\\Roaming"},
        FolderCase{L"", L"C:\\Users\\kei\\AppData\\Roaming", L"C:\\Users\\kei\\AppData\\Roaming"},
        FolderCase{L"Roaming", L"C:\\Users\\kei\\AppData\\Roaming", L"C:\\Users\\kei\\AppData\\Roaming"},
        FolderCase{L"C:Roaming", L"C:\\Users\\kei\\AppData\\Roaming", L"C:\\Users\\kei\\AppData\\Roaming"},
        FolderCase{L"\\Roaming", L"C:\\Users\\kei\\AppData\\Roaming", L"C:\\Users\\kei\\AppData\\Roaming"},
        FolderCase{L"", L"", L""}));

struct StoreCase {
    const wchar_t* localAppData;
    const wchar_t* folder;
    const wchar_t* expected;
};

class VirtualStoreRule : public ::testing::TestWithParam<StoreCase> {};

TEST_P(VirtualStoreRule, MirrorsTheFolderWithoutItsDrive)
{
    EXPECT_EQ(virtualStoreFolder(GetParam().localAppData, GetParam().folder), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Values, VirtualStoreRule,
    ::testing::Values(
        StoreCase{L"C:\\Users\\kei\\AppData\\Local", L"C:\\Windows",
                  L"C:\\Users\\kei\\AppData\\Local\\VirtualStore\\Windows"},
        StoreCase{L"C:\\Users\\kei\\AppData\\Local\\", L"D:\\WINNT\\",
                  L"C:\\Users\\kei\\AppData\\Local\\VirtualStore\\WINNT"},
        StoreCase{L"C:\\Users\\kei\\AppData\\Local", L"C:\\", L"C:\\Users\\kei\\AppData\\Local\\VirtualStore"},
        StoreCase{L"C:\\Users\\kei\\AppData\\Local", L"C:\\Program Files\\Mezamerun",
                  L"C:\\Users\\kei\\AppData\\Local\\VirtualStore\\Program Files\\Mezamerun"},
        StoreCase{L"", L"C:\\Windows", L""},
        StoreCase{L"C:\\Users\\kei\\AppData\\Local", L"", L""},
        StoreCase{L"C:\\Users\\kei\\AppData\\Local", L"Windows", L""},
        StoreCase{L"C:\\Users\\kei\\AppData\\Local", L"\\\\server\\share\\Windows", L""}));

std::optional<std::wstring> environmentVariable(const wchar_t* name)
{
    const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
    if (size == 0)
        return std::nullopt;
    std::wstring value(size, L'\0');
    value.resize(GetEnvironmentVariableW(name, value.data(), size));
    return value;
}

bool isFolder(const std::wstring& path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// %APPDATA% and %LOCALAPPDATA% pointed at folders of the test's own for its
// duration, named outside the ANSI code page as a user's profile may be.
class ProgramsSettingsFolder : public ::testing::Test {
protected:
    ProgramsSettingsFolder()
    {
        std::filesystem::create_directories(appData);
        std::filesystem::create_directories(localAppData);
        SetEnvironmentVariableW(L"APPDATA", appData.c_str());
        SetEnvironmentVariableW(L"LOCALAPPDATA", localAppData.c_str());
    }
    ~ProgramsSettingsFolder() override
    {
        SetEnvironmentVariableW(L"APPDATA", savedAppData_ ? savedAppData_->c_str() : nullptr);
        SetEnvironmentVariableW(L"LOCALAPPDATA", savedLocalAppData_ ? savedLocalAppData_->c_str() : nullptr);
    }

    // Makes sure the ANSI functions really cannot reach the test's folders,
    // unless the code page is UTF-8 and spells every name.
    void SetUp() override
    {
        if (GetACP() != CP_UTF8) {
            ASSERT_EQ(inAnsiCodePage(appData.wstring()), "") << "the ANSI code page spells the test's folder";
        }
    }

    std::optional<std::wstring> savedAppData_ = environmentVariable(L"APPDATA");
    std::optional<std::wstring> savedLocalAppData_ = environmentVariable(L"LOCALAPPDATA");
    TempDir dir;
    std::filesystem::path appData = dir.path() / std::wstring(kNameOutsideTheCodePage) / "Roaming";
    std::filesystem::path localAppData = dir.path() / std::wstring(kNameOutsideTheCodePage) / "Local";
};

TEST_F(ProgramsSettingsFolder, IsAppDataElseTheShellsRoamingFolder)
{
    EXPECT_EQ(roamingAppDataFolder(), appData.wstring());
    EXPECT_EQ(localAppDataFolder(), localAppData.wstring());

    SetEnvironmentVariableW(L"APPDATA", nullptr);
    SetEnvironmentVariableW(L"LOCALAPPDATA", L"relative");
    const std::wstring roaming = roamingAppDataFolder();
    const std::wstring local = localAppDataFolder();
    EXPECT_TRUE(isFolder(roaming));
    EXPECT_TRUE(isFolder(local));
    EXPECT_NE(roaming, appData.wstring());
    EXPECT_NE(local, localAppData.wstring());
    EXPECT_NE(roaming, local);

    SetEnvironmentVariableW(L"APPDATA", L"relative");
    EXPECT_EQ(roamingAppDataFolder(), roaming);
}

// The fault this guards against: with the folder out of the ANSI functions'
// reach, every write failed and the program could not be closed.
TEST_F(ProgramsSettingsFolder, TheProgramsServiceWritesToAnAppDataTheCodePageCannotSpell)
{
    const auto service = makeSystemProfileService();
    core::Settings settings(*service, "Mezamerun.ini");
    EXPECT_NO_THROW(settings.writeInteger("OpeningTitle", "Status", 1));
    EXPECT_NO_THROW(settings.writeInteger("OpeningTitle", "Top", -20));
    // In the code page's bytes, as the ANSI functions write (the whole file's
    // bytes are checked in the profile's own tests: here another test may at
    // the same time put a file in the Windows directory that this one starts
    // from).
    const std::string written = readFile(appData / "Mezamerun.ini");
    EXPECT_TRUE(written.starts_with("[OpeningTitle]\r\n")) << written;
    EXPECT_NE(written.find("\r\nStatus=1\r\n"), std::string::npos) << written;
    EXPECT_NE(written.find("\r\nTop=-20\r\n"), std::string::npos) << written;
    EXPECT_EQ(makeSystemProfileService()->readString("Mezamerun.ini", "OpeningTitle", "Top"), "-20");
}

// Earlier versions, run as 32-bit programs without administrator rights, had
// their file in the Windows directory put into the user's virtual store.
TEST_F(ProgramsSettingsFolder, TheProgramsServiceCarriesOverTheVirtualStoreCopy)
{
    const char* windowsDirectory = std::getenv("windir");
    ASSERT_NE(windowsDirectory, nullptr);
    const std::filesystem::path store =
        localAppData / "VirtualStore" / std::filesystem::path(windowsDirectory).relative_path();
    std::filesystem::create_directories(store);
    const std::string stored = "; kept\r\n[OpeningTitle]\r\nTop=60\r\nLeft=3\r\nStatus=2\r\n";
    writeFile(store / "Mezamerun.ini", stored);

    const auto service = makeSystemProfileService();
    EXPECT_EQ(service->readString("Mezamerun.ini", "OpeningTitle", "Top"), "60");
    EXPECT_TRUE(service->writeString("Mezamerun.ini", "OpeningTitle", "Status", "1"));
    EXPECT_EQ(readFile(appData / "Mezamerun.ini"), "; kept\r\n[OpeningTitle]\r\nTop=60\r\nLeft=3\r\nStatus=1\r\n");
    EXPECT_EQ(readFile(store / "Mezamerun.ini"), stored);
}

// The file in the Windows directory itself, carried over when the virtual
// store holds none. That file is made only where none is (a Wine prefix of the
// tests' own, or a Windows the test may write to) and removed after.
TEST_F(ProgramsSettingsFolder, TheProgramsServiceCarriesOverTheWindowsDirectorysFile)
{
    const char* windowsDirectory = std::getenv("windir");
    ASSERT_NE(windowsDirectory, nullptr);
    const std::filesystem::path earlier = std::filesystem::path(windowsDirectory) / "Mezamerun.ini";
    if (std::filesystem::exists(earlier))
        GTEST_SKIP() << earlier.string() << " exists and is not the test's to change";
    const std::string stored = "[OpeningTitle]\r\nTop=40\r\nLeft=3\r\nStatus=2\r\n";
    writeFile(earlier, stored);
    if (readFile(earlier) != stored)
        GTEST_SKIP() << "the Windows directory cannot be written here";

    const auto service = makeSystemProfileService();
    EXPECT_EQ(service->readString("Mezamerun.ini", "OpeningTitle", "Top"), "40");
    EXPECT_TRUE(service->writeString("Mezamerun.ini", "OpeningTitle", "Status", "1"));
    EXPECT_EQ(readFile(appData / "Mezamerun.ini"), "[OpeningTitle]\r\nTop=40\r\nLeft=3\r\nStatus=1\r\n");
    EXPECT_EQ(readFile(earlier), stored);
    std::filesystem::remove(earlier);
}

} // namespace
} // namespace mezamerun::platform
