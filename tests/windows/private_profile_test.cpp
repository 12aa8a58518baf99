#include "core/errors.h"
#include "core/settings.h"
#include "platform/private_profile.h"
#include "support/temp_dir.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

namespace mezamerun::platform {
namespace {

using test::readFile;
using test::TempDir;
using test::writeFile;

// The settings through Windows' own profile functions on real files: the
// user's folder, and the Windows directory where earlier versions kept them.
class PrivateProfileTest : public ::testing::Test {
protected:
    std::filesystem::path userFile() const { return userFolder.path() / "Mezamerun.ini"; }
    std::filesystem::path earlierFile() const { return earlierFolder.path() / "Mezamerun.ini"; }

    TempDir userFolder;
    TempDir earlierFolder;
    PrivateProfile profile{userFolder.path().string(), earlierFolder.path().string()};
    core::Settings settings{profile, "Mezamerun.ini"};
};

struct ReadCase {
    const char* file;
    const char* section;
    const char* key;
    const char* expected;
};

class PrivateProfileReads : public PrivateProfileTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(PrivateProfileReads, FollowTheProfileRules)
{
    writeFile(userFile(), GetParam().file);
    EXPECT_EQ(profile.readString("Mezamerun.ini", GetParam().section, GetParam().key), GetParam().expected)
        << GetParam().file;
}

INSTANTIATE_TEST_SUITE_P(Files, PrivateProfileReads,
    ::testing::Values(
        ReadCase{"[OpeningTitle]\r\nTop=5\r\n", "OpeningTitle", "Top", "5"},
        ReadCase{"[openingtitle]\r\nTOP=7\r\n", "OpeningTitle", "Top", "7"},
        ReadCase{"[OpeningTitle]\r\n  Top  =  -9  \r\n", "OpeningTitle", "Top", "-9"},
        ReadCase{"[OpeningTitle]\nTop=1\nTop=2\n", "OpeningTitle", "Top", "1"},
        ReadCase{"[GetGame]\r\nTop=3\r\n", "OpeningTitle", "Top", ""},
        ReadCase{"[OpeningTitle]\r\nLeft=3\r\n", "OpeningTitle", "Top", ""},
        ReadCase{"", "OpeningTitle", "Top", ""}));

TEST_F(PrivateProfileTest, StoredTextReadsAsAnIntegerOrTheDefault)
{
    writeFile(userFile(), "[OpeningTitle]\r\nTop=0x1F\r\nLeft=abc\r\n");
    EXPECT_EQ(settings.readInteger("OpeningTitle", "Top", 77), 31);
    EXPECT_EQ(settings.readInteger("OpeningTitle", "Left", 77), 77);
    EXPECT_EQ(settings.readInteger("OpeningTitle", "Status", 77), 77);
}

TEST_F(PrivateProfileTest, AWriteCreatesTheFileInTheUsersFolderAndKeepsOtherLines)
{
    settings.writeInteger("OpeningTitle", "Status", 1);
    EXPECT_EQ(settings.readInteger("OpeningTitle", "Status", 77), 1);
    EXPECT_FALSE(std::filesystem::exists(earlierFile()));

    writeFile(userFile(), "; mine\r\n[Extra]\r\nColour=blue\r\n[OpeningTitle]\r\nTop=5\r\n");
    settings.writeInteger("OpeningTitle", "Top", -20);
    settings.writeInteger("GetGame", "Left", 30);
    const std::string content = readFile(userFile());
    EXPECT_TRUE(content.starts_with("; mine\r\n[Extra]\r\nColour=blue\r\n[OpeningTitle]\r\nTop=-20\r\n")) << content;
    EXPECT_NE(content.find("[GetGame]\r\nLeft=30\r\n"), std::string::npos) << content;
    EXPECT_EQ(settings.readInteger("OpeningTitle", "Top", 77), -20);
}

struct Refusal {
    const char* what;
    // Makes a folder under the given one where no write can succeed; returns it.
    std::function<std::string(const std::filesystem::path& folder)> prepare;
};

void PrintTo(const Refusal& refusal, std::ostream* out)
{
    *out << refusal.what;
}

class RefusedWrites : public ::testing::TestWithParam<Refusal> {};

TEST_P(RefusedWrites, RaiseUnableToWriteAndLeaveNoFile)
{
    TempDir dir;
    PrivateProfile refusing(GetParam().prepare(dir.path()), "");
    core::Settings settings(refusing, "Mezamerun.ini");
    try {
        settings.writeInteger("OpeningTitle", "Status", 1);
        ADD_FAILURE() << GetParam().what << ": a refused write went unreported";
    } catch (const core::Error& e) {
        EXPECT_STREQ(e.what(), "Unable to write to Mezamerun.ini") << GetParam().what;
    }
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path()))
        EXPECT_FALSE(entry.is_regular_file()) << GetParam().what << ": " << entry.path().string();
}

INSTANTIATE_TEST_SUITE_P(Folders, RefusedWrites,
    ::testing::Values(
        Refusal{"unknown folder", [](const std::filesystem::path&) { return std::string(); }},
        Refusal{"missing folder", [](const std::filesystem::path& d) { return (d / "missing").string(); }},
        Refusal{"a folder in the file's place", [](const std::filesystem::path& d) {
                    std::filesystem::create_directory(d / "Mezamerun.ini");
                    return d.string();
                }}));

TEST_F(PrivateProfileTest, NamesWithAPathAreNeitherReadNorWritten)
{
    // A file one level up, where "..\" would lead.
    const TempDir outer;
    writeFile(outer.path() / "Mezamerun.ini", "[OpeningTitle]\r\nTop=5\r\n");
    std::filesystem::create_directory(outer.path() / "inner");
    PrivateProfile inner((outer.path() / "inner").string(), "");
    const std::string outerFile = (outer.path() / "Mezamerun.ini").string();
    for (const std::string& name : {std::string("..\\Mezamerun.ini"), std::string("../Mezamerun.ini"), outerFile,
                                    std::string("C:Mezamerun.ini"), std::string(".."), std::string()}) {
        EXPECT_EQ(inner.readString(name, "OpeningTitle", "Top"), "") << name;
        EXPECT_FALSE(inner.writeString(name, "OpeningTitle", "Top", "9")) << name;
    }
    EXPECT_EQ(readFile(outer.path() / "Mezamerun.ini"), "[OpeningTitle]\r\nTop=5\r\n");
}

TEST_F(PrivateProfileTest, ReadsComeFromTheWindowsDirectoryUntilTheUsersFileExists)
{
    writeFile(earlierFile(), "[OpeningTitle]\r\nTop=40\r\nLeft=3\r\nStatus=2\r\n[GetGame]\r\nTop=250\r\n");
    EXPECT_EQ(settings.readInteger("OpeningTitle", "Top", 77), 40);
    EXPECT_EQ(settings.readInteger("OpeningTitle", "Status", 77), 2);
    EXPECT_EQ(settings.readInteger("GetGame", "Top", 77), 250);

    writeFile(userFile(), "[OpeningTitle]\r\nTop=7\r\n");
    EXPECT_EQ(settings.readInteger("OpeningTitle", "Top", 77), 7);
    EXPECT_EQ(settings.readInteger("OpeningTitle", "Left", 77), 77);
}

TEST_F(PrivateProfileTest, TheFirstWriteStartsFromTheEarlierFileWhichIsNeverWritten)
{
    const std::string earlier = "; kept\r\n[OpeningTitle]\r\nTop=40\r\nLeft=3\r\nStatus=2\r\n";
    writeFile(earlierFile(), earlier);
    // Read-only, as an earlier file in the Windows directory may well be.
    SetFileAttributesA(earlierFile().string().c_str(), FILE_ATTRIBUTE_READONLY);

    // A close while minimised stores the state alone: the places come along.
    settings.writeInteger("OpeningTitle", "Status", 1);
    EXPECT_EQ(readFile(userFile()), "; kept\r\n[OpeningTitle]\r\nTop=40\r\nLeft=3\r\nStatus=1\r\n");
    EXPECT_EQ(GetFileAttributesA(userFile().string().c_str()) & FILE_ATTRIBUTE_READONLY, 0u);

    settings.writeInteger("OpeningTitle", "Top", 41);
    EXPECT_EQ(settings.readInteger("OpeningTitle", "Top", 77), 41);
    EXPECT_EQ(readFile(earlierFile()), earlier);
    SetFileAttributesA(earlierFile().string().c_str(), FILE_ATTRIBUTE_NORMAL);
}

} // namespace
} // namespace mezamerun::platform
