#include "core/ini_document.h"

#include <gtest/gtest.h>

namespace mezamerun::core {
namespace {

constexpr std::string_view kHandEdited =
    "; written by hand\n"
    "[Other]\n"
    "Top=1\n"
    "\n"
    "[ openingtitle ]\n"
    "  TOP =  250  \n"
    "# Left=9\n"
    "Left=-30\n"
    "Unknown=keep me\n"
    "\n"
    "[GetGame]\n"
    "Top=0x10\n";

struct ReadCase {
    const char* section;
    const char* key;
    const char* expected;
};

class IniValue : public ::testing::TestWithParam<ReadCase> {};

TEST_P(IniValue, FindsTheValueByNamesWithoutCase)
{
    const auto& c = GetParam();
    EXPECT_EQ(iniValue(kHandEdited, c.section, c.key), c.expected) << c.section << "/" << c.key;
}

INSTANTIATE_TEST_SUITE_P(HandEdited, IniValue,
    ::testing::Values(
        ReadCase{"OpeningTitle", "Top", "250"}, ReadCase{"OPENINGTITLE", "top", "250"},
        ReadCase{"OpeningTitle", "Left", "-30"}, ReadCase{"GetGame", "Top", "0x10"},
        ReadCase{"Other", "Top", "1"}, ReadCase{"OpeningTitle", "Status", ""},
        ReadCase{"Missing", "Top", ""}, ReadCase{"GetGame", "Left", ""},
        ReadCase{"OpeningTitle", "Unknown", "keep me"}));

TEST(IniValue, FirstOfTwoSectionsOrKeysCountsAndNothingIsReadOutsideSections)
{
    EXPECT_EQ(iniValue("Top=1\n[S]\nTop=2\nTop=3\n[S]\nTop=4\n", "S", "Top"), "2");
    EXPECT_EQ(iniValue("Top=1\n", "", "Top"), "");
    EXPECT_EQ(iniValue("", "S", "Top"), "");
    EXPECT_EQ(iniValue("[S]\r\nTop=5\r\n", "S", "Top"), "5");
    EXPECT_EQ(iniValue("[S]\nTop=\n", "S", "Top"), "");
}

// Adding a key after the last line changes nothing that line reads as, also
// when the file ends in a lone CR; what was written reads back.
TEST(IniWithValue, ExistingKeysAndTheNewOneReadBackAsTheyWere)
{
    for (const std::string_view before : {"[A]\nX=1\r", "[A]\r\nX=1\r", "[A]\nX=1", "[A]\nX=1\n"}) {
        const std::string x = iniValue(before, "A", "X");
        const auto after = iniWithValue(before, "A", "Y", "2");
        ASSERT_TRUE(after) << before;
        EXPECT_EQ(iniValue(*after, "A", "X"), x) << before;
        EXPECT_EQ(iniValue(*after, "A", "Y"), "2") << before;
    }
    EXPECT_EQ(iniValue("[A]\nX=1\r", "A", "X"), "1");
}

struct WriteCase {
    const char* name;
    const char* before;
    const char* section;
    const char* key;
    const char* value;
    const char* after;
};

class IniWithValue : public ::testing::TestWithParam<WriteCase> {};

TEST_P(IniWithValue, ChangesOnlyWhatIsWritten)
{
    const auto& c = GetParam();
    EXPECT_EQ(iniWithValue(c.before, c.section, c.key, c.value), std::optional<std::string>(c.after));
}

INSTANTIATE_TEST_SUITE_P(Edits, IniWithValue,
    ::testing::Values(
        WriteCase{"NewFile", "", "OpeningTitle", "Top", "141", "[OpeningTitle]\nTop=141\n"},
        WriteCase{"ReplaceInPlaceKeepingSpacing", kHandEdited.data(), "openingTITLE", "top", "7",
                  "; written by hand\n[Other]\nTop=1\n\n[ openingtitle ]\n  TOP =  7\n# Left=9\nLeft=-30\n"
                  "Unknown=keep me\n\n[GetGame]\nTop=0x10\n"},
        WriteCase{"NewKeyAtEndOfSectionBeforeBlankLines", kHandEdited.data(), "OpeningTitle", "Status", "1",
                  "; written by hand\n[Other]\nTop=1\n\n[ openingtitle ]\n  TOP =  250  \n# Left=9\nLeft=-30\n"
                  "Unknown=keep me\nStatus=1\n\n[GetGame]\nTop=0x10\n"},
        WriteCase{"NewKeyInLastSection", kHandEdited.data(), "GetGame", "Left", "185",
                  "; written by hand\n[Other]\nTop=1\n\n[ openingtitle ]\n  TOP =  250  \n# Left=9\nLeft=-30\n"
                  "Unknown=keep me\n\n[GetGame]\nTop=0x10\nLeft=185\n"},
        WriteCase{"NewSectionAtEnd", "[A]\nX=1\n", "GetGame", "Top", "225", "[A]\nX=1\n\n[GetGame]\nTop=225\n"},
        WriteCase{"CrLfFileStaysCrLf", "[A]\r\nX=1\r\n", "A", "Y", "2", "[A]\r\nX=1\r\nY=2\r\n"},
        WriteCase{"CrLfNewSection", "[A]\r\nX=1\r\n", "B", "Y", "2", "[A]\r\nX=1\r\n\r\n[B]\r\nY=2\r\n"},
        WriteCase{"LastLineWithoutEnding", "[A]\nX=1", "A", "Y", "2", "[A]\nX=1\nY=2\n"},
        WriteCase{"ReplaceLastLineWithoutEnding", "[A]\nX=1", "A", "X", "-5", "[A]\nX=-5"},
        WriteCase{"NewSectionAfterLineWithoutEnding", "[A]\nX=1", "B", "Y", "2", "[A]\nX=1\n\n[B]\nY=2\n"},
        WriteCase{"EmptySectionGetsItsFirstKey", "[A]\n\n[B]\n", "A", "X", "1", "[A]\nX=1\n\n[B]\n"},
        WriteCase{"CommentedKeyIsNotTheKey", "[A]\n;X=1\n", "A", "X", "2", "[A]\n;X=1\nX=2\n"},
        WriteCase{"NewKeyAfterALoneCrAtTheEnd", "[A]\r\nX=1\r", "A", "Y", "2", "[A]\r\nX=1\r\nY=2\r\n"},
        WriteCase{"NewSectionAfterALoneCrAtTheEnd", "[A]\r\nX=1\r", "B", "Y", "2",
                  "[A]\r\nX=1\r\n\r\n[B]\r\nY=2\r\n"},
        WriteCase{"ReplaceBeforeALoneCrAtTheEnd", "[A]\nX=1\r", "A", "X", "3", "[A]\nX=3\r"},
        WriteCase{"NewKeyWhenALoneCrIsTheOnlyEnding", "[A]\r", "A", "X", "1", "[A]\r\nX=1\r\n"},
        WriteCase{"NewSectionWhenALoneCrIsTheOnlyEnding", "X\r", "B", "Y", "2", "X\r\n\r\n[B]\r\nY=2\r\n"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(IniWithValue, WritingTwiceMakesTheFileAWindowCloseExpects)
{
    std::string file;
    for (auto [section, key, value] : {std::tuple{"OpeningTitle", "Top", "141"}, {"OpeningTitle", "Left", "195"},
                                       {"GetGame", "Top", "225"}, {"GetGame", "Left", "185"},
                                       {"OpeningTitle", "Status", "1"}})
        file = iniWithValue(file, section, key, value).value();
    EXPECT_EQ(file, "[OpeningTitle]\nTop=141\nLeft=195\nStatus=1\n\n[GetGame]\nTop=225\nLeft=185\n");
}

TEST(IniWithValue, RefusesNamesAndValuesThatWouldNotReadBackTheSame)
{
    const std::tuple<const char*, const char*, const char*> refused[] = {
        {"", "Top", "1"},        {"A]B", "Top", "1"},   {"A\nB", "Top", "1"}, {" A", "Top", "1"},
        {"A", "", "1"},          {"A", "To=p", "1"},    {"A", "T\nop", "1"},  {"A", ";Top", "1"},
        {"A", "[Top", "1"},      {"A", "Top ", "1"},    {"A", "Top", "1\n[B]"}, {"A", "Top", "1\r"},
        {"A", "Top", " 1"},      {"A", "Top", "1 "},    {"A", "Top", "1\t"},
    };
    for (const auto& [section, key, value] : refused)
        EXPECT_FALSE(iniWithValue("[A]\nTop=1\n", section, key, value)) << section << "/" << key << "/" << value;
}

} // namespace
} // namespace mezamerun::core
