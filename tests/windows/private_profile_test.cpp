#include "ansi_code_page.h"
#include "core/errors.h"
#include "core/settings.h"
#include "platform/private_profile.h"
#include "support/temp_dir.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

namespace mezamerun::platform {
namespace {

using test::inAnsiCodePage;
using test::kNameOutsideTheCodePage;
using test::readFile;
using test::TempDir;
using test::writeFile;

// The user's folder and the two where earlier versions kept the file (the
// user's virtual store, then the Windows directory), side by side in a folder
// of the given name.
class Folders {
public:
    explicit Folders(std::wstring_view name)
        : top_(dir_.path() / std::wstring(name))
    {
        for (const auto& folder : {user(), store(), windows()})
            std::filesystem::create_directories(folder);
    }

    std::filesystem::path user() const { return top_ / "Roaming"; }
    std::filesystem::path store() const { return top_ / "VirtualStore"; }
    std::filesystem::path windows() const { return top_ / "Windows"; }
    std::filesystem::path userFile() const { return user() / "Mezamerun.ini"; }
    std::filesystem::path storeFile() const { return store() / "Mezamerun.ini"; }
    std::filesystem::path windowsFile() const { return windows() / "Mezamerun.ini"; }

    PrivateProfile profile() const
    {
        return PrivateProfile(user().wstring(), {store().wstring(), windows().wstring()});
    }

private:
    TempDir dir_;
    std::filesystem::path top_;
};

struct FolderName {
    const char* what;
    std::wstring_view name;
};

void PrintTo(const FolderName& folder, std::ostream* out)
{
    *out << folder.what;
}

const FolderName kFolderNames[] = {
    {"plain folder", L"Plain"},
    // Where a user named in another script keeps the profile: the ANSI
    // functions cannot name a file there at all.
    {"folder outside the ANSI code page", kNameOutsideTheCodePage},
};

// Makes sure the ANSI functions really cannot reach the folder meant to be
// out of their reach, unless the code page is UTF-8 and spells every name.
void expectOutOfTheAnsiFunctionsReach(const FolderName& folder, const std::filesystem::path& path)
{
    if (folder.name == kNameOutsideTheCodePage && GetACP() != CP_UTF8) {
        ASSERT_EQ(inAnsiCodePage(path.wstring()), "") << "the ANSI code page spells the test's folder";
    }
}

// "%" in the cases' text stands for a letter beyond ASCII of the ANSI code
// page, in its bytes: such lines must come through unchanged.
std::string withLetter(std::string text)
{
    static const std::string letter = test::nonAsciiLetterOfTheCodePage();
    for (std::size_t at = text.find('%'); at != std::string::npos; at = text.find('%', at + letter.size()))
        text.replace(at, 1, letter);
    return text;
}

struct Entry {
    const char* section;
    const char* key;
    const char* value;
};

struct WriteCase {
    const char* what;
    std::optional<const char*> before;  // no file when absent
    std::vector<Entry> writes;
    const char* after;
};

void PrintTo(const WriteCase& writeCase, std::ostream* out)
{
    *out << writeCase.what;
}

const WriteCase kWriteCases[] = {
    {"a new file", std::nullopt, {{"OpeningTitle", "Status", "1"}}, "[OpeningTitle]\r\nStatus=1\r\n"},
    {"an empty file", "", {{"GetGame", "Top", "250"}, {"GetGame", "Left", "-3"}},
     "[GetGame]\r\nTop=250\r\nLeft=-3\r\n"},
    {"other lines kept",
     "; mine %\r\n[Extra]\r\nColour=%blue\r\n[OpeningTitle]\r\nTop=5\r\n",
     {{"OpeningTitle", "Top", "-20"}, {"GetGame", "Left", "30"}},
     "; mine %\r\n[Extra]\r\nColour=%blue\r\n[OpeningTitle]\r\nTop=-20\r\n[GetGame]\r\nLeft=30\r\n"},
    {"a value in the code page", std::nullopt, {{"Extra", "Colour", "%"}}, "[Extra]\r\nColour=%\r\n"},
};

class WritesIn : public ::testing::TestWithParam<std::tuple<FolderName, WriteCase>> {};

// Wherever the folder, the file holds what the ANSI functions would write
// (checked against them by TheAnsiFunctions below).
TEST_P(WritesIn, SucceedAndLeaveTheBytesOfTheAnsiFunctions)
{
    const auto& [folderName, writeCase] = GetParam();
    const Folders folders(folderName.name);
    expectOutOfTheAnsiFunctionsReach(folderName, folders.userFile());
    if (testing::Test::HasFatalFailure())
        return;
    if (writeCase.before)
        writeFile(folders.userFile(), withLetter(*writeCase.before));
    PrivateProfile profile = folders.profile();

    for (const Entry& entry : writeCase.writes)
        EXPECT_TRUE(profile.writeString("Mezamerun.ini", entry.section, entry.key, withLetter(entry.value)))
            << entry.key;
    EXPECT_EQ(readFile(folders.userFile()), withLetter(writeCase.after));
    for (const Entry& entry : writeCase.writes)
        EXPECT_EQ(profile.readString("Mezamerun.ini", entry.section, entry.key), withLetter(entry.value))
            << entry.key;
}

INSTANTIATE_TEST_SUITE_P(Cases, WritesIn,
                         ::testing::Combine(::testing::ValuesIn(kFolderNames), ::testing::ValuesIn(kWriteCases)));

class TheAnsiFunctions : public ::testing::TestWithParam<WriteCase> {};

TEST_P(TheAnsiFunctions, WriteTheBytesExpectedOfTheProgram)
{
    const TempDir dir;
    const std::string file = inAnsiCodePage((dir.path() / "Mezamerun.ini").wstring());
    if (file.empty())
        GTEST_SKIP() << "the ANSI code page cannot spell the temporary folder";
    if (GetParam().before)
        writeFile(dir.path() / "Mezamerun.ini", withLetter(*GetParam().before));
    for (const Entry& entry : GetParam().writes)
        ASSERT_TRUE(
            WritePrivateProfileStringA(entry.section, entry.key, withLetter(entry.value).c_str(), file.c_str()));
    EXPECT_EQ(readFile(dir.path() / "Mezamerun.ini"), withLetter(GetParam().after));
}

INSTANTIATE_TEST_SUITE_P(Cases, TheAnsiFunctions, ::testing::ValuesIn(kWriteCases));

struct EarlierCase {
    const char* what;
    // Files in the user's folder, the virtual store and the Windows
    // directory; none where absent.
    std::optional<const char*> user;
    std::optional<const char*> store;
    std::optional<const char*> windows;
    const char* top;   // read before any write
    const char* after; // the user's file after the state is written
};

void PrintTo(const EarlierCase& earlierCase, std::ostream* out)
{
    *out << earlierCase.what;
}

const EarlierCase kEarlierCases[] = {
    {"none", std::nullopt, std::nullopt, std::nullopt, "", "[OpeningTitle]\r\nStatus=1\r\n"},
    {"the Windows directory's", std::nullopt, std::nullopt, "[OpeningTitle]\r\nTop=40\r\nLeft=3\r\nStatus=2\r\n", "40",
     "[OpeningTitle]\r\nTop=40\r\nLeft=3\r\nStatus=1\r\n"},
    {"the virtual store's", std::nullopt, "; kept\r\n[OpeningTitle]\r\nTop=60\r\nStatus=2\r\n", std::nullopt, "60",
     "; kept\r\n[OpeningTitle]\r\nTop=60\r\nStatus=1\r\n"},
    {"the virtual store's before the Windows directory's", std::nullopt,
     "; kept\r\n[OpeningTitle]\r\nTop=60\r\nStatus=2\r\n", "[OpeningTitle]\r\nTop=40\r\nLeft=3\r\nStatus=2\r\n", "60",
     "; kept\r\n[OpeningTitle]\r\nTop=60\r\nStatus=1\r\n"},
    {"the user's own before both", "[OpeningTitle]\r\nTop=7\r\n", "[OpeningTitle]\r\nTop=60\r\n",
     "[OpeningTitle]\r\nTop=40\r\n", "7", "[OpeningTitle]\r\nTop=7\r\nStatus=1\r\n"},
};

class EarlierFilesIn : public ::testing::TestWithParam<std::tuple<FolderName, EarlierCase>> {};

// Reads come from the first earlier file until the user's exists; the first
// write starts it from a copy of that one (a close while minimised stores the
// state alone: the places come along), and earlier files are never written.
TEST_P(EarlierFilesIn, AreReadUntilTheFirstWriteCarriesTheFirstOneOver)
{
    const auto& [folderName, earlierCase] = GetParam();
    const Folders folders(folderName.name);
    expectOutOfTheAnsiFunctionsReach(folderName, folders.userFile());
    if (testing::Test::HasFatalFailure())
        return;
    const std::pair<std::filesystem::path, std::optional<const char*>> earlier[] = {
        {folders.storeFile(), earlierCase.store}, {folders.windowsFile(), earlierCase.windows}};
    if (earlierCase.user)
        writeFile(folders.userFile(), *earlierCase.user);
    for (const auto& [file, content] : earlier) {
        if (content) {
            writeFile(file, *content);
            // Read-only, as an earlier file in the Windows directory may well be.
            SetFileAttributesW(file.wstring().c_str(), FILE_ATTRIBUTE_READONLY);
        }
    }
    PrivateProfile profile = folders.profile();
    core::Settings settings(profile, "Mezamerun.ini");

    EXPECT_EQ(profile.readString("Mezamerun.ini", "OpeningTitle", "Top"), earlierCase.top);
    settings.writeInteger("OpeningTitle", "Status", 1);
    EXPECT_EQ(readFile(folders.userFile()), earlierCase.after);
    EXPECT_EQ(GetFileAttributesW(folders.userFile().wstring().c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
    EXPECT_EQ(settings.readInteger("OpeningTitle", "Status", 77), 1);

    for (const auto& [file, content] : earlier) {
        // The folder's own name: the whole path may not be spelt in the code page.
        const std::string where = file.parent_path().filename().string();
        EXPECT_EQ(std::filesystem::exists(file), content.has_value()) << where;
        if (content) {
            EXPECT_EQ(readFile(file), *content) << where;
            SetFileAttributesW(file.wstring().c_str(), FILE_ATTRIBUTE_NORMAL);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, EarlierFilesIn,
                         ::testing::Combine(::testing::ValuesIn(kFolderNames), ::testing::ValuesIn(kEarlierCases)));

// How Windows' own profile functions read a file.
struct ReadCase {
    const char* file;
    const char* section;
    const char* key;
    const char* expected;
};

class PrivateProfileReads : public ::testing::TestWithParam<ReadCase> {};

TEST_P(PrivateProfileReads, FollowTheProfileRules)
{
    const Folders folders(L"Plain");
    writeFile(folders.userFile(), GetParam().file);
    EXPECT_EQ(folders.profile().readString("Mezamerun.ini", GetParam().section, GetParam().key), GetParam().expected)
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

TEST(PrivateProfile, StoredTextReadsAsAnIntegerOrTheDefault)
{
    const Folders folders(L"Plain");
    PrivateProfile profile = folders.profile();
    core::Settings settings(profile, "Mezamerun.ini");
    writeFile(folders.userFile(), "[OpeningTitle]\r\nTop=0x1F\r\nLeft=abc\r\n");
    EXPECT_EQ(settings.readInteger("OpeningTitle", "Top", 77), 31);
    EXPECT_EQ(settings.readInteger("OpeningTitle", "Left", 77), 77);
    EXPECT_EQ(settings.readInteger("OpeningTitle", "Status", 77), 77);
}

struct Refusal {
    const char* what;
    // Makes a folder under the given one where no write can succeed; returns it.
    std::function<std::wstring(const std::filesystem::path& folder)> prepare;
};

void PrintTo(const Refusal& refusal, std::ostream* out)
{
    *out << refusal.what;
}

class RefusedWrites : public ::testing::TestWithParam<Refusal> {};

TEST_P(RefusedWrites, RaiseUnableToWriteAndLeaveNoFile)
{
    TempDir dir;
    PrivateProfile refusing(GetParam().prepare(dir.path()), {});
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
        Refusal{"unknown folder", [](const std::filesystem::path&) { return std::wstring(); }},
        Refusal{"missing folder", [](const std::filesystem::path& d) { return (d / "missing").wstring(); }},
        Refusal{"a folder in the file's place", [](const std::filesystem::path& d) {
                    std::filesystem::create_directory(d / "Mezamerun.ini");
                    return d.wstring();
                }}));

TEST(PrivateProfile, NamesWithAPathAreNeitherReadNorWritten)
{
    // A file one level up, where "..\" would lead.
    const TempDir outer;
    writeFile(outer.path() / "Mezamerun.ini", "[OpeningTitle]\r\nTop=5\r\n");
    std::filesystem::create_directory(outer.path() / "inner");
    PrivateProfile inner((outer.path() / "inner").wstring(), {});
    const std::string outerFile = (outer.path() / "Mezamerun.ini").string();
    for (const std::string& name : {std::string("..\\Mezamerun.ini"), std::string("../Mezamerun.ini"), outerFile,
                                    std::string("C:Mezamerun.ini"), std::string(".."), std::string()}) {
        EXPECT_EQ(inner.readString(name, "OpeningTitle", "Top"), "") << name;
        EXPECT_FALSE(inner.writeString(name, "OpeningTitle", "Top", "9")) << name;
    }
    EXPECT_EQ(readFile(outer.path() / "Mezamerun.ini"), "[OpeningTitle]\r\nTop=5\r\n");
}

} // namespace
} // namespace mezamerun::platform
