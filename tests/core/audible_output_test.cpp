#include "clock_readings.h"
#include "core/alarm_tick.h"
#include "core/alarm_time_setting.h"
#include "core/audible_output.h"
#include "core/run_control.h"
#include "core/wake_challenge.h"

#include <gtest/gtest.h>

#include <ostream>

namespace mezamerun::core {

std::ostream& operator<<(std::ostream& out, const OutputLevel& level)
{
    return out << (level.muted ? "muted" : "unmuted") << " at " << level.volume;
}

std::ostream& operator<<(std::ostream& out, const LevelRestore& restore)
{
    out << "mute ";
    if (restore.muted)
        out << (*restore.muted ? "on" : "off");
    else
        out << "left";
    out << ", volume ";
    if (restore.volume)
        out << *restore.volume;
    else
        out << "left";
    return out;
}

namespace {

using test::at;

constexpr std::uint32_t kHalf = kNormalVolume / 2;
constexpr std::uint32_t kFivePercent = kNormalVolume / 20;
constexpr std::uint32_t kEightyPercent = kNormalVolume * 4 / 5;

TEST(RingingLevel, UnmutesAndRaisesToHalfKeepingALouderVolume)
{
    struct Case {
        const char* name;
        OutputLevel user;
        OutputLevel ringing;
    };
    const Case cases[] = {
        {"muted and quiet", {true, kFivePercent}, {false, kHalf}},
        {"muted at a good volume", {true, kEightyPercent}, {false, kEightyPercent}},
        {"unmuted but quiet", {false, kFivePercent}, {false, kHalf}},
        {"silent volume", {false, 0}, {false, kHalf}},
        {"one step below half", {false, kHalf - 1}, {false, kHalf}},
        {"exactly half", {false, kHalf}, {false, kHalf}},
        {"loud", {false, kEightyPercent}, {false, kEightyPercent}},
        {"above normal", {false, kNormalVolume * 3 / 2}, {false, kNormalVolume * 3 / 2}},
        {"muted above normal", {true, kNormalVolume * 3 / 2}, {false, kNormalVolume * 3 / 2}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ringingLevel(c.user), c.ringing) << c.name;
        EXPECT_EQ(mustRaise(c.user), c.ringing != c.user) << c.name;
    }
    EXPECT_EQ(kLeastRingingVolume, kHalf);
    EXPECT_FALSE(mustRaise(OutputLevel{})) << "unmuted at normal volume";
}

TEST(LevelToRestore, PutsBackWhatTheAlarmChangedUnlessTheUserChangedItSince)
{
    struct Case {
        const char* name;
        OutputLevel before;
        OutputLevel set;
        OutputLevel now;
        LevelRestore restore;
    };
    const Case cases[] = {
        {"alarm unmuted and raised, nobody touched it", {true, kFivePercent}, {false, kHalf}, {false, kHalf},
         {true, kFivePercent}},
        {"alarm only unmuted", {true, kEightyPercent}, {false, kEightyPercent}, {false, kEightyPercent},
         {true, std::nullopt}},
        {"alarm only raised", {false, kFivePercent}, {false, kHalf}, {false, kHalf}, {std::nullopt, kFivePercent}},
        {"alarm changed nothing", {false, kEightyPercent}, {false, kEightyPercent}, {false, kEightyPercent}, {}},
        {"alarm changed nothing, the user muted since", {false, kEightyPercent}, {false, kEightyPercent},
         {true, kFivePercent}, {}},
        {"user turned the volume since: the mute still goes back", {true, kFivePercent}, {false, kHalf},
         {false, kEightyPercent}, {true, std::nullopt}},
        {"user turned it back down to where it was", {false, kFivePercent}, {false, kHalf}, {false, kFivePercent},
         {}},
        {"user muted since: the volume still goes back", {true, kFivePercent}, {false, kHalf}, {true, kHalf},
         {std::nullopt, kFivePercent}},
        {"user muted and turned it since", {true, kFivePercent}, {false, kHalf}, {true, kEightyPercent}, {}},
        {"user muted what the alarm only raised", {false, kFivePercent}, {false, kHalf}, {true, kHalf},
         {std::nullopt, kFivePercent}},
        {"user turned what the alarm only unmuted", {true, kEightyPercent}, {false, kEightyPercent},
         {false, kHalf}, {true, std::nullopt}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(levelToRestore(c.before, c.set, c.now), c.restore) << c.name;
    EXPECT_TRUE(LevelRestore{}.empty());
    EXPECT_FALSE((LevelRestore{false, std::nullopt}.empty()));
    EXPECT_FALSE((LevelRestore{std::nullopt, 0}.empty()));
}

// From the trigger until the alarm ends, through the real events of an
// alarm set for 07:30 on the 17th.
class OutputThroughTheAlarm : public ::testing::Test {
protected:
    void SetUp() override { setAlarmTime(state, "07", "30", HalfDay::AM); }

    void tickAt(LocalDateTime now) { tick(state, now, method); }

    void ringAt0730(int day = 17)
    {
        tickAt(at(7, 29, 59, 400, day));
        tickAt(at(7, 30, 0, 400, day));
        ASSERT_EQ(state.Alarm.Ringing, 1);
    }

    AlarmState state;
    WakeMethod method = WakeMethod::Normal;
};

TEST_F(OutputThroughTheAlarm, NotBeforeTheTrigger)
{
    EXPECT_FALSE(outputMustBeHeard(state));
    start(state, "07", "30");
    EXPECT_FALSE(outputMustBeHeard(state)) << "armed, not ringing: the test beep is the user's to hear";
    tickAt(at(7, 29, 59, 400));
    EXPECT_FALSE(outputMustBeHeard(state));
}

TEST_F(OutputThroughTheAlarm, FromTheTriggerThroughASnoozeUntilRelease)
{
    for (const WakeMethod m : {WakeMethod::SoundOnly, WakeMethod::Normal, WakeMethod::Absolute}) {
        SCOPED_TRACE(static_cast<int>(m));
        state = {};
        method = m;
        setAlarmTime(state, "07", "30", HalfDay::AM);
        start(state, "07", "30");
        ringAt0730();
        EXPECT_TRUE(outputMustBeHeard(state));

        snooze(state, kBackspace, "");
        ASSERT_EQ(state.Alarm.SoundOn, sound_on::Snoozed);
        EXPECT_TRUE(outputMustBeHeard(state)) << "a snooze pauses the ring, it does not end it";
        tickAt(at(7, 31, 0, 400));
        EXPECT_TRUE(outputMustBeHeard(state));
        tickAt(at(7, 33, 0, 400));
        ASSERT_EQ(state.Alarm.SoundOn, sound_on::MaySound);
        EXPECT_TRUE(outputMustBeHeard(state));

        release(state);
        EXPECT_FALSE(outputMustBeHeard(state));
        tickAt(at(7, 33, 1, 400));
        EXPECT_FALSE(outputMustBeHeard(state));
    }
}

TEST_F(OutputThroughTheAlarm, UntilTheTypedSentenceAlsoWhileSnoozed)
{
    for (const bool snoozed : {false, true}) {
        state = {};
        setAlarmTime(state, "07", "30", HalfDay::AM);
        start(state, "07", "30");
        ringAt0730();
        if (snoozed)
            snooze(state, kBackspace, "");
        sentenceTyped(state, "おはよう", "おはよ");
        EXPECT_TRUE(outputMustBeHeard(state)) << "a near miss ends nothing";
        sentenceTyped(state, "おはよう", "おはよう");
        EXPECT_FALSE(outputMustBeHeard(state)) << (snoozed ? "snoozed" : "sounding");
    }
}

TEST_F(OutputThroughTheAlarm, AStartAfterReleaseWaitsForTheNextTrigger)
{
    start(state, "07", "30");
    ringAt0730();
    release(state);
    start(state, "07", "30");
    EXPECT_FALSE(outputMustBeHeard(state));
    tickAt(at(7, 30, 1, 400));
    EXPECT_FALSE(outputMustBeHeard(state));
    ringAt0730(18);
    EXPECT_TRUE(outputMustBeHeard(state));
}

} // namespace
} // namespace mezamerun::core
