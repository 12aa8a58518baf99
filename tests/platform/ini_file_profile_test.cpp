/*
 * Drives IniFileProfile against real files in a fresh temporary directory for each test, checking
 * the bytes on disk after every call. Writes are expected to change only the line they touch and
 * to go through a "Mezamerun.ini.tmp" file beside the target that never outlives a finished write.
 * They are also expected to create missing directories. They should return false, without touching
 * anything, for a directory or read-only file in the target's place, a file name with ".." or "/",
 * or a section with a newline. A missing or unreadable file reads as the empty string.
 */
#include "platform/ini_file_profile.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mezamerun::platform {
namespace {

using test::readFile;
using test::TempDir;
using test::writeFile;

class IniFileProfileTest : public ::testing::Test {
protected:
    std::filesystem::path file() const { return dir.path() / "Mezamerun.ini"; }

    TempDir dir;
    // Declared after dir because members are constructed in declaration order, so dir already
    // exists when its path is passed here.
    IniFileProfile profile{dir.path()};
};

TEST_F(IniFileProfileTest, AMissingFileReadsEmptyAndIsCreatedByTheFirstWrite)
{
    // A missing file reads as the empty string, and the next check shows that reading does not
    // create it.
    EXPECT_EQ(profile.readString("Mezamerun.ini", "OpeningTitle", "Status"), "");
    EXPECT_FALSE(std::filesystem::exists(file()));
    EXPECT_TRUE(profile.writeString("Mezamerun.ini", "OpeningTitle", "Status", "1"));
    EXPECT_EQ(readFile(file()), "[OpeningTitle]\nStatus=1\n");
    // Lookup ignores case in both names: "openingtitle" and "STATUS" find the value stored under
    // "OpeningTitle" and "Status".
    EXPECT_EQ(profile.readString("Mezamerun.ini", "openingtitle", "STATUS"), "1");
}

TEST_F(IniFileProfileTest, AWriteLeavesEveryOtherByteAndNoTemporaryFileBehind)
{
    writeFile(file(), "; mine\r\n[Extra]\r\nColour=blue\r\n\r\n[OpeningTitle]\r\nTop = 5\r\n");
    ASSERT_TRUE(profile.writeString("Mezamerun.ini", "OpeningTitle", "Top", "-20"));
    ASSERT_TRUE(profile.writeString("Mezamerun.ini", "OpeningTitle", "Left", "30"));
    // Top keeps its spaces around "=" and its CRLF ending. The new key Left goes at the end of its
    // section with no spaces, but it still takes the file's CRLF ending.
    EXPECT_EQ(readFile(file()), "; mine\r\n[Extra]\r\nColour=blue\r\n\r\n[OpeningTitle]\r\nTop = -20\r\nLeft=30\r\n");
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path()))
        ++entries;
    // One entry, the settings file itself, so the temporary file each write uses is gone once
    // writeString returns.
    EXPECT_EQ(entries, 1);
}

TEST_F(IniFileProfileTest, TheNextWriteRemovesWhatAKilledWriteLeftBehind)
{
    writeFile(file(), "[OpeningTitle]\nTop=5\n");
    // A write killed between creating its temporary file and the rename.
    writeFile(dir.path() / "Mezamerun.ini.tmp", "[OpeningTitle]\nTo");
    // The leftover holds a cut-off copy, but the write builds on the real file, so the result
    // keeps Top=5 and gains Left=7.
    ASSERT_TRUE(profile.writeString("Mezamerun.ini", "OpeningTitle", "Left", "7"));
    EXPECT_EQ(readFile(file()), "[OpeningTitle]\nTop=5\nLeft=7\n");
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"Mezamerun.ini"});
}

TEST_F(IniFileProfileTest, CreatesAMissingConfigDirectory)
{
    // Neither "a" nor "b" exists yet; the write is expected to create both levels.
    IniFileProfile nested(dir.path() / "a" / "b");
    EXPECT_TRUE(nested.writeString("Mezamerun.ini", "GetGame", "Top", "225"));
    EXPECT_EQ(readFile(dir.path() / "a" / "b" / "Mezamerun.ini"), "[GetGame]\nTop=225\n");
}

TEST_F(IniFileProfileTest, RefusesWhatItCannotWriteAndLosesNothing)
{
    // A directory in the file's place can be neither read nor replaced.
    std::filesystem::create_directory(file());
    EXPECT_EQ(profile.readString("Mezamerun.ini", "OpeningTitle", "Top"), "");
    // The write fails and the directory is still in place afterwards, so a failed replace removes
    // nothing.
    EXPECT_FALSE(profile.writeString("Mezamerun.ini", "OpeningTitle", "Top", "1"));
    EXPECT_TRUE(std::filesystem::is_directory(file()));

    // A directory that cannot be made (a file stands in its way).
    writeFile(dir.path() / "blocker", "x");
    IniFileProfile blocked(dir.path() / "blocker" / "config");
    // Creating "blocker/config" cannot succeed because blocker is a regular file; the failure
    // comes back as false rather than an exception.
    EXPECT_FALSE(blocked.writeString("Mezamerun.ini", "OpeningTitle", "Top", "1"));

    // Names that could reach outside the directory, or break the file's form.
    EXPECT_FALSE(profile.writeString("../Mezamerun.ini", "OpeningTitle", "Top", "1"));
    EXPECT_FALSE(profile.writeString("sub/Mezamerun.ini", "OpeningTitle", "Top", "1"));
    // A newline would split the section header across two lines. The refusal comes before anything
    // is created, so Other.ini never appears.
    EXPECT_FALSE(profile.writeString("Other.ini", "Opening\nTitle", "Top", "1"));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "Other.ini"));
}

// The user made the file read-only: it is not replaced, even though its
// folder may be written, and the write says it failed.
TEST_F(IniFileProfileTest, AReadOnlySettingsFileIsLeftByteForByte)
{
    const std::string before = "; mine\n[OpeningTitle]\nTop=1\n";
    writeFile(file(), before);
    std::filesystem::permissions(file(), std::filesystem::perms::owner_read | std::filesystem::perms::group_read |
                                             std::filesystem::perms::others_read);
    // Refused even though the folder is writable and a rename over the file could succeed. The
    // checks that follow confirm the bytes, the mode bits and that no .tmp is left.
    EXPECT_FALSE(profile.writeString("Mezamerun.ini", "OpeningTitle", "Top", "2"));
    EXPECT_EQ(readFile(file()), before);
    EXPECT_EQ(std::filesystem::status(file()).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::group_read |
                  std::filesystem::perms::others_read);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "Mezamerun.ini.tmp"));

    std::filesystem::permissions(file(), std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
    // With owner write added back, the same call succeeds and changes only the Top line, so the
    // earlier refusal came from the mode alone.
    EXPECT_TRUE(profile.writeString("Mezamerun.ini", "OpeningTitle", "Top", "2"));
    EXPECT_EQ(readFile(file()), "; mine\n[OpeningTitle]\nTop=2\n");
}

TEST_F(IniFileProfileTest, ASettingsFileLinkedFromElsewhereIsUpdatedWhereItLives)
{
    const auto real = dir.path() / "dotfiles.ini";
    writeFile(real, "[OpeningTitle]\nTop=1\n");
    std::filesystem::create_symlink(real, file());
    // The settings name is a symlink. The write must land in its target, dotfiles.ini, and leave
    // the link itself in place.
    ASSERT_TRUE(profile.writeString("Mezamerun.ini", "OpeningTitle", "Top", "2"));
    EXPECT_TRUE(std::filesystem::is_symlink(file()));
    EXPECT_EQ(readFile(real), "[OpeningTitle]\nTop=2\n");
}

} // namespace
} // namespace mezamerun::platform
