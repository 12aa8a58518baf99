#include "clock_readings.h"
#include "core/alarm_tick.h"
#include "core/alarm_time_setting.h"
#include "core/run_control.h"
#include "core/wake_challenge.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace mezamerun::core {
namespace {

using test::at;

const Effects kQuietTick{fx::repaint(Window::Alarm), fx::showTime()};

// Ticks across 07:30:00 with the sound-only method.
void passSevenThirty(AlarmState& state)
{
    tick(state, at(7, 29, 59, 500), WakeMethod::SoundOnly);
    tick(state, at(7, 30, 0, 500), WakeMethod::SoundOnly);
}

TEST(Start, PlaysTheTestSoundArmsAndMinimises)
{
    AlarmState state;
    setAlarmTime(state, "07", "30", HalfDay::AM);
    EXPECT_EQ(start(state, "07", "30"), (Effects{fx::playSound("Beep1"), fx::minimise(Window::OpeningTitle)}));
    EXPECT_EQ(state.OpeningTitle.RunState, 1);
    // Pressed again: the same once more.
    EXPECT_EQ(start(state, "07", "30").size(), 2u);
    EXPECT_EQ(state.OpeningTitle.RunState, 1);
}

TEST(Start, RefusesSilentlyWithAPlaceholderShowingOrNoTimeSet)
{
    struct Case {
        bool timeSet;
        const char* cbox1;
        const char* cbox2;
    };
    for (const Case c : {Case{false, "07", "30"}, Case{true, "時", "30"}, Case{true, "07", "分"}}) {
        AlarmState state;
        if (c.timeSet)
            setAlarmTime(state, "07", "30", HalfDay::AM);
        state.OpeningTitle.RunState = run_state::Released;
        EXPECT_TRUE(start(state, c.cbox1, c.cbox2).empty()) << c.cbox1 << " " << c.cbox2;
        EXPECT_EQ(state.OpeningTitle.RunState, run_state::Released);
    }
}

// The machine must stay awake from Start until the alarm is disarmed, and
// only then: not for a refused start, through the ringing and the snoozes,
// not after Release or the typed sentence.
TEST(AlarmArmed, FromStartUntilReleaseOrTheTypedSentence)
{
    AlarmState state;
    EXPECT_FALSE(alarmArmed(state));
    start(state, "07", "30");
    EXPECT_FALSE(alarmArmed(state)) << "no time set: the start was refused";
    setAlarmTime(state, "07", "30", HalfDay::AM);
    EXPECT_FALSE(alarmArmed(state)) << "a time set is not armed";
    start(state, "07", "30");
    EXPECT_TRUE(alarmArmed(state));
    release(state);
    EXPECT_FALSE(alarmArmed(state));

    start(state, "07", "30");
    tick(state, at(7, 29, 59, 500), WakeMethod::Normal);
    tick(state, at(7, 30, 0, 500), WakeMethod::Normal);
    snooze(state, kBackspace, "");
    EXPECT_TRUE(alarmArmed(state)) << "ringing and snoozed";
    sentenceTyped(state, "typed", "typed");
    EXPECT_FALSE(alarmArmed(state));
}

TEST(Start, ArmsTheTimeLastSetWhateverTheBoxesShowNow)
{
    AlarmState state;
    setAlarmTime(state, "07", "30", HalfDay::AM);
    start(state, "09", "45");
    passSevenThirty(state);
    EXPECT_EQ(state.Alarm.Ringing, 1);
}

TEST(Release, DisarmsBeforeStartAndAfter)
{
    AlarmState state;
    EXPECT_TRUE(release(state).empty());
    EXPECT_EQ(state.OpeningTitle.RunState, run_state::Released);

    setAlarmTime(state, "07", "30", HalfDay::AM);
    start(state, "07", "30");
    release(state);
    passSevenThirty(state);
    EXPECT_EQ(state.Alarm.Ringing, 0);
    EXPECT_EQ(state.Alarm.SoundOn, sound_on::Stopped);
}

// Released while it rings, the alarm is over: a later start waits for the
// alarm time instead of sounding on the next tick.
TEST(Release, EndsARingingAlarmSoALaterStartWaitsForTheAlarmTime)
{
    AlarmState state;
    setAlarmTime(state, "07", "30", HalfDay::AM);
    start(state, "07", "30");
    passSevenThirty(state);
    ASSERT_EQ(state.Alarm.Ringing, 1);

    EXPECT_TRUE(release(state).empty());
    EXPECT_EQ(state.OpeningTitle.RunState, run_state::Released);
    EXPECT_EQ(state.Alarm.Ringing, 0);
    EXPECT_EQ(state.Alarm.SoundOn, sound_on::Stopped);

    EXPECT_EQ(tick(state, at(7, 30, 1, 500), WakeMethod::SoundOnly), kQuietTick);
    start(state, "07", "30");
    // Each a second after a tick, as the program ticks: a longer gap is a sleep, and is told.
    tick(state, at(7, 44, 59, 500), WakeMethod::SoundOnly);
    EXPECT_EQ(tick(state, at(7, 45, 0, 500), WakeMethod::SoundOnly), kQuietTick);
    tick(state, at(7, 29, 58, 500, 18), WakeMethod::SoundOnly);
    EXPECT_EQ(tick(state, at(7, 29, 59, 500, 18), WakeMethod::SoundOnly), kQuietTick);
    const Effects nextMorning = tick(state, at(7, 30, 0, 500, 18), WakeMethod::SoundOnly);
    EXPECT_NE(std::find(nextMorning.begin(), nextMorning.end(), fx::playSound("Beep1")), nextMorning.end());
}

} // namespace
} // namespace mezamerun::core
