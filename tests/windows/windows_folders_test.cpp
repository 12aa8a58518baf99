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

using test::readFile;
using test::TempDir;
using test::writeFile;

struct FolderCase {
    const char* appData;
    const char* known;
    const char* expected;
};

class RoamingAppDataRule : public ::testing::TestWithParam<FolderCase> {};

TEST_P(RoamingAppDataRule, TakesAnAbsoluteAppDataElseTheKnownFolder)
{
    EXPECT_EQ(roamingAppDataFolder(GetParam().appData, GetParam().known), GetParam().expected)
        << "APPDATA=" << GetParam().appData;
}

INSTANTIATE_TEST_SUITE_P(Values, RoamingAppDataRule,
    ::testing::Values(
        FolderCase{"D:\\Profiles\\kei\\Roaming", "C:\\Users\\kei\\AppData\\Roaming", "D:\\Profiles\\kei\\Roaming"},
        FolderCase{"\\\\server\\home\\kei", "C:\\Users\\kei\\AppData\\Roaming", "\\\\server\\home\\kei"},
        FolderCase{"", "C:\\Users\\kei\\AppData\\Roaming", "C:\\Users\\kei\\AppData\\Roaming"},
        FolderCase{"Roaming", "C:\\Users\\kei\\AppData\\Roaming", "C:\\Users\\kei\\AppData\\Roaming"},
        FolderCase{"C:Roaming", "C:\\Users\\kei\\AppData\\Roaming", "C:\\Users\\kei\\AppData\\Roaming"},
        FolderCase{"\\Roaming", "C:\\Users\\kei\\AppData\\Roaming", "C:\\Users\\kei\\AppData\\Roaming"},
        FolderCase{"", "", ""}));

// %APPDATA% pointed at a folder of the test's own for its duration.
class ProgramsSettingsFolder : public ::testing::Test {
protected:
    ProgramsSettingsFolder()
    {
        char buffer[MAX_PATH] = {};
        const DWORD length = GetEnvironmentVariableA("APPDATA", buffer, sizeof buffer);
        if (length > 0 && length < sizeof buffer)
            savedAppData_ = buffer;
    }
    ~ProgramsSettingsFolder() override
    {
        SetEnvironmentVariableA("APPDATA", savedAppData_ ? savedAppData_->c_str() : nullptr);
    }

    static bool isFolder(const std::string& path)
    {
        const DWORD attributes = GetFileAttributesA(path.c_str());
        return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    }

    TempDir appData;

private:
    std::optional<std::string> savedAppData_;
};

TEST_F(ProgramsSettingsFolder, IsAppDataElseTheShellsRoamingFolder)
{
    SetEnvironmentVariableA("APPDATA", appData.path().string().c_str());
    EXPECT_EQ(roamingAppDataFolder(), appData.path().string());

    SetEnvironmentVariableA("APPDATA", nullptr);
    const std::string known = roamingAppDataFolder();
    EXPECT_TRUE(isFolder(known)) << known;
    EXPECT_NE(known, appData.path().string());

    SetEnvironmentVariableA("APPDATA", "relative");
    EXPECT_EQ(roamingAppDataFolder(), known);
}

// The program's own service: the file in %APPDATA%, carried over from the
// Windows directory. That file is made only where none is (a Wine prefix of
// the tests' own, or a Windows the test may write to) and removed after.
TEST_F(ProgramsSettingsFolder, TheProgramsServiceKeepsTheFileInAppDataAndCarriesOverTheEarlierOne)
{
    SetEnvironmentVariableA("APPDATA", appData.path().string().c_str());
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
    EXPECT_EQ(readFile(appData.path() / "Mezamerun.ini"), "[OpeningTitle]\r\nTop=40\r\nLeft=3\r\nStatus=1\r\n");
    EXPECT_EQ(readFile(earlier), stored);
    std::filesystem::remove(earlier);
}

} // namespace
} // namespace mezamerun::platform
