#include "clock_readings.h"
#include "core/alarm_due.h"

#include <gtest/gtest.h>

namespace mezamerun::core {
namespace {

using test::at;

struct DueCase {
    const char* name;
    std::optional<LocalDateTime> previous;
    LocalDateTime now;
    std::uint16_t hour;
    std::uint16_t minute;
    bool due;
};

class DailyMomentReached : public ::testing::TestWithParam<DueCase> {};

TEST_P(DailyMomentReached, RingsOnTheFirstTickAtOrPastTheMomentWithinAnHour)
{
    const auto& c = GetParam();
    EXPECT_EQ(reachedDailyMoment(c.previous, c.now, c.hour, c.minute).has_value(), c.due);
}

INSTANTIATE_TEST_SUITE_P(Ticks, DailyMomentReached,
    ::testing::Values(
        DueCase{"OnTime", at(7, 29, 59, 400), at(7, 30, 0, 400), 7, 30, true},
        DueCase{"TickBeforeTheMoment", at(7, 29, 58, 400), at(7, 29, 59, 400), 7, 30, false},
        DueCase{"TickExactlyOnTheMoment", at(7, 29, 59, 999), at(7, 30, 0, 0), 7, 30, true},
        DueCase{"SecondTickInTheSameSecond", at(7, 30, 0, 100), at(7, 30, 0, 900), 7, 30, false},
        DueCase{"TickAfterOneExactlyOnTheMoment", at(7, 30, 0, 0), at(7, 30, 1, 0), 7, 30, false},
        DueCase{"LateTickSkippedSecondZero", at(7, 29, 59, 900), at(7, 30, 1, 100), 7, 30, true},
        DueCase{"ClockSetForwardTwentyMinutes", at(7, 20, 0), at(7, 40, 0), 7, 30, true},
        DueCase{"WokeFromSleepFiftyNineMinutesLate", at(23, 0, 0, 0, 16), at(8, 29, 59, 999), 7, 30, true},
        DueCase{"ExactlyAnHourLate", at(7, 0, 0), at(8, 30, 0, 0), 7, 30, true},
        DueCase{"MoreThanAnHourLateWaitsForTomorrow", at(7, 0, 0), at(8, 30, 0, 1), 7, 30, false},
        DueCase{"SleptForDaysRingsOnlyForTodaysMoment", at(7, 0, 0, 0, 14), at(7, 45, 0), 7, 30, true},
        DueCase{"Midnight", at(23, 59, 59, 500, 16), at(0, 0, 0, 500), 0, 0, true},
        DueCase{"LateAcrossMidnight", at(23, 59, 59, 500, 16), at(0, 0, 2, 0), 0, 0, true},
        DueCase{"JustBeforeMidnight", at(23, 59, 58, 500), at(23, 59, 59, 500), 0, 0, false},
        DueCase{"MonthAndYearBoundary", LocalDateTime{2026, 12, 31, 23, 59, 59, 500}, LocalDateTime{2027, 1, 1, 0, 0, 0, 500}, 0, 0, true},
        DueCase{"ClockSetBackBeforeTheMomentRingsAgain", at(7, 29, 59), at(7, 30, 0, 200), 7, 30, true},
        DueCase{"ClockSetBackPastTheMoment", at(8, 0, 0), at(7, 30, 30), 7, 30, false},
        DueCase{"OtherMinute", at(7, 30, 59, 500), at(7, 31, 0, 500), 7, 30, false},
        DueCase{"HourAbove23NeverComes", at(0, 59, 59), at(1, 0, 0), 25, 0, false},
        DueCase{"MinuteAbove59NeverComes", at(8, 14, 59), at(8, 15, 0), 7, 75, false},
        DueCase{"FirstTickInSecondZero", std::nullopt, at(7, 30, 0, 999), 7, 30, true},
        DueCase{"FirstTickOneSecondLate", std::nullopt, at(7, 30, 1, 0), 7, 30, false},
        DueCase{"FirstTickOtherHour", std::nullopt, at(8, 30, 0, 0), 7, 30, false}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(ReachedDailyMoment, NamesTheDateOfTheMomentReached)
{
    EXPECT_EQ(reachedDailyMoment(at(7, 29, 59, 400), at(7, 30, 0, 400), 7, 30), wallMilliseconds(at(7, 30, 0)));
    // Reached after midnight, the moment still belongs to the day before.
    EXPECT_EQ(reachedDailyMoment(at(23, 58, 59, 900, 16), at(0, 0, 5, 0), 23, 59),
              wallMilliseconds(at(23, 59, 0, 0, 16)));
}

TEST(HourlyMomentReached, ComesInEveryHourAndNeverForMinuteAbove59)
{
    EXPECT_TRUE(hourlyMomentReached(at(7, 29, 59, 500), at(7, 30, 0, 500), 30));
    EXPECT_TRUE(hourlyMomentReached(at(8, 29, 59, 500), at(8, 30, 0, 500), 30));
    EXPECT_TRUE(hourlyMomentReached(at(13, 29, 59, 500), at(13, 30, 3, 0), 30));
    EXPECT_FALSE(hourlyMomentReached(at(8, 30, 0, 500), at(8, 30, 1, 500), 30));
    EXPECT_FALSE(hourlyMomentReached(at(8, 30, 59, 500), at(8, 31, 0, 500), 30));
    EXPECT_TRUE(hourlyMomentReached(at(8, 59, 59, 500), at(9, 0, 0, 500), 0));
    EXPECT_TRUE(hourlyMomentReached(std::nullopt, at(9, 30, 0, 10), 30));
    EXPECT_FALSE(hourlyMomentReached(std::nullopt, at(9, 30, 1, 10), 30));
    EXPECT_FALSE(hourlyMomentReached(at(8, 59, 59), at(9, 0, 0), 60));
}

} // namespace
} // namespace mezamerun::core
