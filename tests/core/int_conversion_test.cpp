#include "core/errors.h"
#include "core/int_conversion.h"

#include <gtest/gtest.h>

#include <optional>

namespace mezamerun::core {
namespace {

struct ParseCase {
    const char* text;
    std::optional<std::int32_t> value;
};

class ParseInteger : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseInteger, ReadsTheOneGrammarOrNothing)
{
    EXPECT_EQ(parseInteger(GetParam().text), GetParam().value) << "text: '" << GetParam().text << "'";
}

INSTANTIATE_TEST_SUITE_P(Texts, ParseInteger,
    ::testing::Values(
        ParseCase{"07", 7}, ParseCase{"7", 7}, ParseCase{"0", 0}, ParseCase{"59", 59},
        ParseCase{"  12", 12}, ParseCase{"+5", 5}, ParseCase{"-1", -1}, ParseCase{" -30", -30},
        ParseCase{"$0C", 12}, ParseCase{"$0c", 12}, ParseCase{"  $ff", 255}, ParseCase{"$FFFFFFFF", -1},
        ParseCase{"$80000000", INT32_MIN}, ParseCase{"$000000001", 1},
        ParseCase{"2147483647", INT32_MAX}, ParseCase{"-2147483648", INT32_MIN},
        ParseCase{"2147483648", std::nullopt}, ParseCase{"-2147483649", std::nullopt},
        ParseCase{"99999999999999999999", std::nullopt}, ParseCase{"$100000000", std::nullopt},
        ParseCase{"", std::nullopt}, ParseCase{" ", std::nullopt}, ParseCase{"  ", std::nullopt},
        ParseCase{"7 ", std::nullopt}, ParseCase{"+", std::nullopt}, ParseCase{"-", std::nullopt},
        ParseCase{"$", std::nullopt}, ParseCase{"-$10", std::nullopt}, ParseCase{"$-10", std::nullopt},
        ParseCase{"0x10", std::nullopt}, ParseCase{"1.5", std::nullopt}, ParseCase{"12a", std::nullopt},
        ParseCase{"\t12", std::nullopt}, ParseCase{"時", std::nullopt}, ParseCase{"０７", std::nullopt},
        ParseCase{"++1", std::nullopt}));

TEST(StrToInt, RaisesTheMessageWithTheWholeText)
{
    EXPECT_EQ(strToInt(" 42"), 42);
    const std::pair<const char*, const char*> failures[] = {
        {"abc", "'abc' is not a valid integer value"},
        {"", "'' is not a valid integer value"},
        {"  ", "'  ' is not a valid integer value"},
        {"7 ", "'7 ' is not a valid integer value"},
        {"二", "'二' is not a valid integer value"},
    };
    for (const auto& [text, message] : failures) {
        try {
            strToInt(text);
            ADD_FAILURE() << "no error for '" << text << "'";
        } catch (const Error& e) {
            EXPECT_STREQ(e.what(), message);
        }
    }
}

TEST(ToUInt16Checked, StoresZeroTo65535AndRaisesRangeCheckErrorOutside)
{
    EXPECT_EQ(toUInt16Checked(0), 0);
    EXPECT_EQ(toUInt16Checked(65535), 65535);
    for (std::int64_t outside : {std::int64_t{-1}, std::int64_t{65536}, std::int64_t{INT32_MIN}}) {
        try {
            toUInt16Checked(outside);
            ADD_FAILURE() << "no error for " << outside;
        } catch (const Error& e) {
            EXPECT_STREQ(e.what(), "Range check error");
        }
    }
}

} // namespace
} // namespace mezamerun::core
