#include "core/errors.h"
#include "core/settings.h"

#include <gtest/gtest.h>

#include <map>
#include <tuple>

namespace mezamerun::core {
namespace {

struct StoredCase {
    const char* text;
    std::int32_t expected; // with default 77
};

class ReadStoredInteger : public ::testing::TestWithParam<StoredCase> {};

TEST_P(ReadStoredInteger, NeverFailsAndFallsBackToTheDefault)
{
    EXPECT_EQ(readStoredInteger(GetParam().text, 77), GetParam().expected) << "text: '" << GetParam().text << "'";
}

INSTANTIATE_TEST_SUITE_P(Texts, ReadStoredInteger,
    ::testing::Values(
        StoredCase{"1", 1}, StoredCase{"-40", -40}, StoredCase{"+3", 3}, StoredCase{"   250", 250},
        StoredCase{"0x3", 3}, StoredCase{"0X1f", 31}, StoredCase{"0xFFFFFFFF", -1}, StoredCase{"$10", 16},
        StoredCase{"0x", 77}, StoredCase{"0x-1", 77}, StoredCase{" 0x3", 77}, StoredCase{"00x3", 77},
        StoredCase{"", 77}, StoredCase{"abc", 77}, StoredCase{"3 ", 77}, StoredCase{"2147483648", 77},
        StoredCase{"0x100000000", 77}, StoredCase{"-2147483648", INT32_MIN}, StoredCase{"007", 7}));

// Values kept in memory; refuses writes when told to.
class MemoryProfile : public ProfileService {
public:
    std::map<std::tuple<std::string, std::string, std::string>, std::string> values;
    bool refuseWrites = false;

    std::string readString(std::string_view file, std::string_view section, std::string_view key) override
    {
        auto it = values.find({std::string(file), std::string(section), std::string(key)});
        return it == values.end() ? std::string() : it->second;
    }
    bool writeString(std::string_view file, std::string_view section, std::string_view key,
                     std::string_view value) override
    {
        if (refuseWrites)
            return false;
        values[{std::string(file), std::string(section), std::string(key)}] = value;
        return true;
    }
};

TEST(Settings, WritesPlainDecimalUnderItsFileNameAndReadsItBack)
{
    MemoryProfile profile;
    Settings settings(profile, "Mezamerun.ini");
    settings.writeInteger("OpeningTitle", "Top", -12);
    settings.writeInteger("OpeningTitle", "Left", 0);
    EXPECT_EQ((profile.values[{"Mezamerun.ini", "OpeningTitle", "Top"}]), "-12");
    EXPECT_EQ((profile.values[{"Mezamerun.ini", "OpeningTitle", "Left"}]), "0");
    EXPECT_EQ(settings.readInteger("OpeningTitle", "Top", 5), -12);
    EXPECT_EQ(settings.readInteger("OpeningTitle", "Status", 5), 5);
}

TEST(Settings, ARefusedWriteRaisesUnableToWriteWithTheFileName)
{
    MemoryProfile profile;
    profile.refuseWrites = true;
    Settings settings(profile, "Mezamerun.ini");
    try {
        settings.writeInteger("OpeningTitle", "Status", 1);
        ADD_FAILURE() << "a refused write went unreported";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "Unable to write to Mezamerun.ini");
    }
}

} // namespace
} // namespace mezamerun::core
