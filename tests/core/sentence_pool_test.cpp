#include "core/sentence_pool.h"
#include "support/cp932.h"

#include <gtest/gtest.h>

#include <map>

namespace mezamerun::core {
namespace {

using test::codePoints;
using test::toCp932;

TEST(SentencePool, QuotedEntriesStandExactly)
{
    const std::pair<int, const char*> quoted[] = {
        {1, "おはよう"},
        {2, "起きたよ"},
        {3, "うーんいい目覚めだ"},
        {4, "これから何をするんだっけ？"},
        {5, "今日もしっかり起きたよ"},
        {6, "今日はいいことありそうだな"},
        {44, "メザメルン！気に入っていただけて光栄です。ありがとうね。"},
        {45, "これはすばらしいソフトだよ。シェアウェアだから送金してあげちゃおうかな"},
    };
    for (const auto& [number, text] : quoted)
        EXPECT_EQ(sentenceEntry(number), std::optional<std::string_view>(text)) << number;
}

TEST(SentencePool, OnlyOneToSixAndTwentyOneToFortyFiveHaveEntries)
{
    for (int number = -2; number <= 50; ++number) {
        const bool expected = (number >= 1 && number <= 6) || (number >= 21 && number <= 45);
        EXPECT_EQ(sentenceEntry(number).has_value(), expected) << number;
    }
    EXPECT_FALSE(sentenceEntry(INT32_MIN));
    EXPECT_FALSE(sentenceEntry(INT32_MAX));
}

// Every entry must be typed through the input method: two bytes a character
// in the Japanese code page, and no space of either width.
TEST(SentencePool, EveryEntryIsFullWidthOnly)
{
    for (int number = 1; number <= 45; ++number) {
        const auto entry = sentenceEntry(number);
        if (!entry)
            continue;
        const auto sjis = toCp932(*entry);
        ASSERT_TRUE(sjis) << number << " has a character outside code page 932";
        const auto characters = codePoints(*entry);
        EXPECT_EQ(sjis->size(), 2 * characters.size()) << number;
        for (char32_t c : characters)
            EXPECT_NE(c, U'\u3000') << number;
    }
}

struct Mix {
    int characters = 0;
    int hiragana = 0;
    int katakana = 0;
    int longVowel = 0;
    int kanji = 0;
    std::map<char32_t, int> marks;
    int others = 0;
};

Mix mixOf(std::string_view text)
{
    Mix mix;
    for (char32_t c : codePoints(text)) {
        ++mix.characters;
        if (c >= 0x3041 && c <= 0x3096)
            ++mix.hiragana;
        else if (c >= 0x30A1 && c <= 0x30FA)
            ++mix.katakana;
        else if (c == U'ー')
            ++mix.longVowel;
        else if (c >= 0x4E00 && c <= 0x9FFF)
            ++mix.kanji;
        else if (c == U'、' || c == U'。' || c == U'！' || c == U'？')
            ++mix.marks[c];
        else
            ++mix.others;
    }
    return mix;
}

struct MixRow {
    int number;
    int characters;
    int hiragana;
    int katakana;
    int longVowel;
    int kanji;
    std::map<char32_t, int> marks;
};

class AbsoluteEntry : public ::testing::TestWithParam<MixRow> {};

TEST_P(AbsoluteEntry, HasItsRowsLengthAndCharacterMix)
{
    const MixRow& row = GetParam();
    const auto entry = sentenceEntry(row.number);
    ASSERT_TRUE(entry);
    const Mix mix = mixOf(*entry);
    EXPECT_EQ(mix.characters, row.characters);
    EXPECT_EQ(mix.hiragana, row.hiragana);
    EXPECT_EQ(mix.katakana, row.katakana);
    EXPECT_EQ(mix.longVowel, row.longVowel);
    EXPECT_EQ(mix.kanji, row.kanji);
    EXPECT_EQ(mix.marks, row.marks);
    EXPECT_EQ(mix.others, 0);
}

INSTANTIATE_TEST_SUITE_P(Rows, AbsoluteEntry,
    ::testing::Values(
        MixRow{21, 26, 9, 0, 0, 17, {}},
        MixRow{22, 23, 15, 0, 0, 8, {}},
        MixRow{23, 33, 31, 0, 0, 1, {{U'、', 1}}},
        MixRow{24, 37, 19, 0, 0, 18, {}},
        MixRow{25, 21, 12, 6, 1, 2, {}},
        MixRow{26, 20, 16, 0, 1, 3, {}},
        MixRow{27, 19, 12, 3, 2, 2, {}},
        MixRow{28, 30, 19, 0, 0, 11, {}},
        MixRow{29, 22, 12, 0, 2, 8, {}},
        MixRow{30, 27, 17, 4, 1, 1, {{U'、', 4}}},
        MixRow{31, 37, 30, 0, 0, 3, {{U'、', 2}, {U'！', 2}}},
        MixRow{32, 28, 19, 3, 1, 5, {}},
        MixRow{33, 34, 26, 0, 0, 5, {{U'、', 3}}},
        MixRow{34, 22, 11, 0, 0, 11, {}},
        MixRow{35, 28, 15, 7, 6, 0, {}},
        MixRow{36, 25, 12, 10, 0, 3, {}},
        MixRow{37, 24, 11, 3, 0, 10, {}},
        MixRow{38, 27, 21, 0, 1, 5, {}},
        MixRow{39, 24, 21, 0, 3, 0, {}},
        MixRow{40, 24, 10, 3, 2, 9, {}},
        MixRow{41, 14, 4, 2, 0, 6, {{U'。', 1}, {U'！', 1}}},
        MixRow{42, 29, 23, 0, 0, 6, {}},
        MixRow{43, 20, 12, 0, 0, 8, {}}),
    [](const auto& p) { return std::to_string(p.param.number); });

TEST(SentencePool, NormalEntriesAreShortAndAbsoluteOnesLong)
{
    for (int number = 1; number <= 6; ++number) {
        const auto length = codePoints(*sentenceEntry(number)).size();
        EXPECT_GE(length, 4u);
        EXPECT_LE(length, 13u);
    }
    for (int number = 21; number <= 45; ++number) {
        const auto length = codePoints(*sentenceEntry(number)).size();
        EXPECT_GE(length, 14u);
        EXPECT_LE(length, 37u);
    }
    EXPECT_EQ(codePoints(*sentenceEntry(44)).size(), 28u);
    EXPECT_EQ(codePoints(*sentenceEntry(45)).size(), 35u);
}

} // namespace
} // namespace mezamerun::core
