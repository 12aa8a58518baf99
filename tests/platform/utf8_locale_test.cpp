/*
 * utf8LocaleVariable is expected to find the locale that governs character type with LC_ALL first,
 * then LC_CTYPE, then LANG, treating an empty value as unset. If that locale names a UTF-8
 * codeset, it returns nothing. Otherwise it returns LC_ALL=C.UTF-8 when LC_ALL decided, since
 * LC_ALL would hide any LC_CTYPE, and LC_CTYPE=C.UTF-8 in every other row.
 */
#include "platform/utf8_locale.h"

#include <gtest/gtest.h>

namespace mezamerun::platform {
namespace {

struct Environment {
    const char* name;
    const char* lcAll;
    const char* lcCtype;
    const char* lang;
    // std::nullopt expects the environment to be left as it is.
    std::optional<LocaleVariable> set;
};

const LocaleVariable kCtype{"LC_CTYPE", "C.UTF-8"};
const LocaleVariable kAll{"LC_ALL", "C.UTF-8"};

class Utf8LocaleVariable : public ::testing::TestWithParam<Environment> {};

TEST_P(Utf8LocaleVariable, GivesUtf8OnlyWhereTheEnvironmentDoesNot)
{
    const Environment& e = GetParam();
    EXPECT_EQ(utf8LocaleVariable(e.lcAll, e.lcCtype, e.lang), e.set);
}

// A codeset counts as UTF-8 in a loose spelling such as "utf8" and with an "@modifier" after it.
// C, POSIX, a missing codeset, eucJP, ISO-8859-15 and UTF-16 do not count.
INSTANTIATE_TEST_SUITE_P(Locales, Utf8LocaleVariable,
    ::testing::Values(
        Environment{"NothingSet", nullptr, nullptr, nullptr, kCtype},
        Environment{"AllEmpty", "", "", "", kCtype},
        Environment{"LangC", nullptr, nullptr, "C", kCtype},
        Environment{"LangPosix", nullptr, nullptr, "POSIX", kCtype},
        Environment{"JapaneseInEucJp", nullptr, nullptr, "ja_JP.eucJP", kCtype},
        Environment{"JapaneseWithoutCodeset", nullptr, nullptr, "ja_JP", kCtype},
        Environment{"Latin1WithModifier", nullptr, nullptr, "de_DE.ISO-8859-15@euro", kCtype},
        Environment{"JapaneseUtf8", nullptr, nullptr, "ja_JP.UTF-8", std::nullopt},
        Environment{"Utf8SpelledLoosely", nullptr, nullptr, "ja_JP.utf8", std::nullopt},
        Environment{"Utf8WithModifier", nullptr, nullptr, "sr_RS.UTF-8@latin", std::nullopt},
        Environment{"CUtf8", nullptr, nullptr, "C.UTF-8", std::nullopt},
        Environment{"CtypeUtf8OverLangC", nullptr, "C.UTF-8", "C", std::nullopt},
        Environment{"CtypeCOverLangUtf8", nullptr, "C", "ja_JP.UTF-8", kCtype},
        Environment{"EmptyCtypeFallsToLang", nullptr, "", "ja_JP.UTF-8", std::nullopt},
        Environment{"AllCOverridesUtf8", "C", "ja_JP.UTF-8", "ja_JP.UTF-8", kAll},
        Environment{"AllEucJp", "ja_JP.eucJP", nullptr, nullptr, kAll},
        Environment{"AllUtf8OverLangC", "ja_JP.UTF-8", nullptr, "C", std::nullopt},
        Environment{"EmptyAllIsUnset", "", nullptr, "ja_JP.UTF-8", std::nullopt},
        Environment{"UtfSixteenIsNotUtf8", nullptr, nullptr, "ja_JP.UTF-16", kCtype}),
    [](const auto& p) { return std::string(p.param.name); });

} // namespace
} // namespace mezamerun::platform
