#include "core/alarm_time_setting.h"
#include "core/errors.h"

#include <gtest/gtest.h>

namespace mezamerun::core {
namespace {

constexpr const char* kPrompt = "に起こします。起動ボタンを押して下さい";

struct AcceptedCase {
    const char* hourText;
    const char* minuteText;
    HalfDay halfDay;
    std::uint16_t hour;
    std::uint16_t minute;
    const char* timeText;
};

class AcceptedTime : public ::testing::TestWithParam<AcceptedCase> {};

TEST_P(AcceptedTime, IsStoredInTwentyFourHourFormAndShownAsTyped)
{
    const auto& c = GetParam();
    AlarmState state;
    const Effects effects = setAlarmTime(state, c.hourText, c.minuteText, c.halfDay);

    EXPECT_EQ(state.Alarm.AlarmSet, 1);
    EXPECT_EQ(state.Alarm.AlarmHour, c.hour);
    EXPECT_EQ(state.Alarm.AlarmMinute, c.minute);
    EXPECT_EQ(state.Alarm.AmPmText, c.halfDay == HalfDay::AM ? "00 AM" : "00 PM");
    EXPECT_EQ(state.Alarm.AlarmTimeText, c.timeText);
    EXPECT_EQ(effects, (Effects{fx::setText(Window::OpeningTitle, Control::Edit1, std::string(" ") + c.timeText),
                                fx::setText(Window::OpeningTitle, Control::Edit2, kPrompt),
                                fx::hide(Window::Alarm)}));
}

INSTANTIATE_TEST_SUITE_P(Texts, AcceptedTime,
    ::testing::Values(
        AcceptedCase{"07", "30", HalfDay::AM, 7, 30, "07:30:00 AM"},
        AcceptedCase{"12", "05", HalfDay::AM, 0, 5, "12:05:00 AM"},
        AcceptedCase{"12", "00", HalfDay::PM, 12, 0, "12:00:00 PM"},
        AcceptedCase{"11", "59", HalfDay::PM, 23, 59, "11:59:00 PM"},
        AcceptedCase{"01", "00", HalfDay::PM, 13, 0, "01:00:00 PM"},
        AcceptedCase{"7", "0", HalfDay::AM, 7, 0, "7:0:00 AM"},
        AcceptedCase{" 7", "30", HalfDay::AM, 7, 30, " 7:30:00 AM"},
        AcceptedCase{"$0C", "00", HalfDay::PM, 12, 0, "$0C:00:00 PM"},
        AcceptedCase{"0", "00", HalfDay::AM, 0, 0, "0:00:00 AM"},
        AcceptedCase{"0", "00", HalfDay::PM, 12, 0, "0:00:00 PM"},
        AcceptedCase{"13", "15", HalfDay::AM, 13, 15, "13:15:00 AM"},
        AcceptedCase{"+6", "45", HalfDay::AM, 6, 45, "+6:45:00 AM"}));

struct RefusedCase {
    const char* hourText;
    const char* minuteText;
    HalfDay halfDay;
    const char* message;
};

class RefusedTime : public ::testing::TestWithParam<RefusedCase> {};

// A refused time changes nothing but the taken texts: an armed alarm keeps its
// old time instead of a half-converted one.
TEST_P(RefusedTime, RaisesItsMessageAndKeepsTheTimeSetBefore)
{
    const auto& c = GetParam();
    AlarmState state;
    setAlarmTime(state, "06", "15", HalfDay::PM);
    state.Alarm.SnoozeCount = 3;

    try {
        setAlarmTime(state, c.hourText, c.minuteText, c.halfDay);
        ADD_FAILURE() << "accepted " << c.hourText << ":" << c.minuteText;
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), c.message);
    }

    EXPECT_EQ(state.Alarm.HourText, c.hourText);
    EXPECT_EQ(state.Alarm.MinuteText, c.minuteText);
    EXPECT_EQ(state.Alarm.AlarmSet, 1);
    EXPECT_EQ(state.Alarm.AlarmHour, 18);
    EXPECT_EQ(state.Alarm.AlarmMinute, 15);
    EXPECT_EQ(state.Alarm.AmPmText, "00 PM");
    EXPECT_EQ(state.Alarm.AlarmTimeText, "06:15:00 PM");
    EXPECT_EQ(state.Alarm.SnoozeCount, 3);
}

TEST(SetAlarmTime, AFailureOnAFreshRunLeavesNoAlarmToStart)
{
    AlarmState state;
    EXPECT_THROW(setAlarmTime(state, "07", "xx", HalfDay::AM), Error);
    EXPECT_EQ(state.Alarm.AlarmSet, 0);
    EXPECT_EQ(state.Alarm.AlarmHour, 0);
}

INSTANTIATE_TEST_SUITE_P(Texts, RefusedTime,
    ::testing::Values(
        RefusedCase{"abc", "30", HalfDay::AM, "'abc' is not a valid integer value"},
        RefusedCase{"", "30", HalfDay::AM, "'' is not a valid integer value"},
        RefusedCase{"  ", "30", HalfDay::AM, "'  ' is not a valid integer value"},
        RefusedCase{"7 ", "30", HalfDay::AM, "'7 ' is not a valid integer value"},
        RefusedCase{"07", "xx", HalfDay::AM, "'xx' is not a valid integer value"},
        RefusedCase{"abc", "xx", HalfDay::AM, "'abc' is not a valid integer value"},
        RefusedCase{"99", "xx", HalfDay::AM, "'xx' is not a valid integer value"},
        RefusedCase{"-1", "30", HalfDay::AM, "Range check error"},
        RefusedCase{"65536", "30", HalfDay::AM, "Range check error"},
        RefusedCase{"07", "65536", HalfDay::AM, "Range check error"},
        RefusedCase{"65524", "00", HalfDay::PM, "Range check error"},
        RefusedCase{"07", "75", HalfDay::AM, "Range check error"},
        RefusedCase{"07", "60", HalfDay::AM, "Range check error"},
        RefusedCase{"13", "00", HalfDay::PM, "Range check error"},
        RefusedCase{"24", "00", HalfDay::AM, "Range check error"}));

TEST(SetAlarmTime, RefusesPlaceholdersAndASingleBlankSilentlyTakingOnlyTheTexts)
{
    const std::pair<const char*, const char*> silent[] = {
        {"時", "分"}, {"07", "分"}, {"時", "30"}, {" ", "30"}, {"07", " "},
    };
    for (const auto& [hourText, minuteText] : silent) {
        AlarmState state;
        EXPECT_TRUE(setAlarmTime(state, hourText, minuteText, HalfDay::AM).empty());
        EXPECT_EQ(state.Alarm.HourText, hourText);
        EXPECT_EQ(state.Alarm.MinuteText, minuteText);
        EXPECT_EQ(state.Alarm.AlarmSet, 0);
        EXPECT_EQ(state.Alarm.AlarmTimeText, "");
    }
}

TEST(SetAlarmTime, ResetsTheSnoozeCountAndLeavesARingingAlarmRinging)
{
    AlarmState state;
    state.OpeningTitle.RunState = 1;
    state.Alarm.Ringing = 1;
    state.Alarm.SoundOn = 2;
    state.Alarm.ResumeMinute = 33;
    state.Alarm.SnoozeCount = 4;

    setAlarmTime(state, "08", "00", HalfDay::AM);

    EXPECT_EQ(state.Alarm.SnoozeCount, 0);
    EXPECT_EQ(state.OpeningTitle.RunState, 1);
    EXPECT_EQ(state.Alarm.Ringing, 1);
    EXPECT_EQ(state.Alarm.SoundOn, 2);
    EXPECT_EQ(state.Alarm.ResumeMinute, 33);
}

TEST(TakeComboText, ChangesOnlyTheTakenText)
{
    AlarmState state;
    takeHourText(state, "0");
    takeHourText(state, "07");
    takeMinuteText(state, "3");
    EXPECT_EQ(state.Alarm.HourText, "07");
    EXPECT_EQ(state.Alarm.MinuteText, "3");
    EXPECT_EQ(state.Alarm.AlarmSet, 0);
}

} // namespace
} // namespace mezamerun::core
