#include "clock_readings.h"
#include "core/alarm_tick.h"
#include "core/alarm_time_setting.h"
#include "core/run_control.h"
#include "core/wake_challenge.h"

#include <gtest/gtest.h>

namespace mezamerun::core {
namespace {

using test::at;
using test::clocksAt;

const Effect kRepaint = fx::repaint(Window::Alarm);
const Effect kShowTime = fx::showTime();
const Effect kBeep = fx::playSound("Beep1");
const Effect kLight = fx::lightScreen();
const Effects kQuietTick{kRepaint, kShowTime};
const Effect kKeepUp = fx::restore(Window::GetGame);

Effect flash(TColor color) { return fx::setColor(Window::GetGame, color); }

// An alarm set for 07:30 AM and started, waiting on the morning of the 17th.
class ArmedAt0730 : public ::testing::Test {
protected:
    void SetUp() override
    {
        setAlarmTime(state, "07", "30", HalfDay::AM);
        start(state, "07", "30");
    }

    Effects tickAt(LocalDateTime now) { return tick(state, now, method); }

    void ringAt0730()
    {
        tickAt(at(7, 29, 59, 400));
        tickAt(at(7, 30, 0, 400));
        ASSERT_EQ(state.Alarm.Ringing, 1);
    }

    bool sounds(const Effects& effects) { return std::find(effects.begin(), effects.end(), kBeep) != effects.end(); }

    AlarmState state;
    WakeMethod method = WakeMethod::Normal;
};

TEST_F(ArmedAt0730, TriggerWithATypingMethodShowsTheChallengeAndSoundsBlack)
{
    EXPECT_EQ(tickAt(at(7, 29, 59, 400)), kQuietTick);
    EXPECT_EQ(tickAt(at(7, 30, 0, 400)),
              (Effects{kRepaint, kShowTime, fx::showForAlarm(Window::GetGame), fx::hide(Window::OpeningTitle), kBeep, kLight,
                       flash(clBlack), kKeepUp}));
    const AlarmFields& a = state.Alarm;
    EXPECT_EQ(a.NowHour, 7);
    EXPECT_EQ(a.NowMinute, 30);
    EXPECT_EQ(a.NowSecond, 0);
    EXPECT_EQ(a.Ringing, 1);
    EXPECT_EQ(a.SoundOn, sound_on::MaySound);
    EXPECT_EQ(a.ResumeMinute, 30);
    EXPECT_EQ(a.SnoozeCount, 0);
    EXPECT_EQ(a.FlashColor, clBlack);
    EXPECT_EQ(state.GetGame.SnoozeReady, snooze_ready::Ready);
}

TEST_F(ArmedAt0730, TriggerWithSoundOnlyHidesAndBringsBackTheMainWindowInTheSameTick)
{
    method = WakeMethod::SoundOnly;
    tickAt(at(7, 29, 59, 400));
    EXPECT_EQ(tickAt(at(7, 30, 0, 400)),
              (Effects{kRepaint, kShowTime, fx::hide(Window::OpeningTitle), kBeep, kLight, fx::show(Window::OpeningTitle),
                       fx::setNormal(Window::OpeningTitle)}));
    EXPECT_EQ(tickAt(at(7, 30, 1, 400)), (Effects{kRepaint, kShowTime, kBeep, kLight}));
    EXPECT_EQ(state.GetGame.SnoozeReady, snooze_ready::Ready);
}

TEST_F(ArmedAt0730, SoundsAndFlashesEverySecondRedOnOddBlackOnEven)
{
    ringAt0730();
    EXPECT_EQ(tickAt(at(7, 30, 1, 400)), (Effects{kRepaint, kShowTime, kBeep, kLight, flash(clRed), kKeepUp}));
    EXPECT_EQ(tickAt(at(7, 30, 2, 400)), (Effects{kRepaint, kShowTime, kBeep, kLight, flash(clBlack), kKeepUp}));
    EXPECT_EQ(tickAt(at(7, 31, 59, 400)), (Effects{kRepaint, kShowTime, kBeep, kLight, flash(clRed), kKeepUp}));
    EXPECT_EQ(state.Alarm.FlashColor, clRed);
}

TEST_F(ArmedAt0730, ALateTickStillRingsAndTwoTicksInSecondZeroTriggerOnce)
{
    tickAt(at(7, 29, 59, 950));
    const Effects late = tickAt(at(7, 30, 1, 20));
    EXPECT_EQ(late, (Effects{kRepaint, kShowTime, fx::showForAlarm(Window::GetGame), fx::hide(Window::OpeningTitle), kBeep, kLight,
                             flash(clRed), kKeepUp}));

    AlarmState twice;
    setAlarmTime(twice, "07", "30", HalfDay::AM);
    start(twice, "07", "30");
    tick(twice, at(7, 29, 59, 990), method);
    tick(twice, at(7, 30, 0, 10), method);
    EXPECT_EQ(tick(twice, at(7, 30, 0, 990), method), (Effects{kRepaint, kShowTime, kBeep, kLight, flash(clBlack), kKeepUp}));
}

TEST_F(ArmedAt0730, ASoundOnlyAlarmLeftRingingBringsTheMainWindowBackEveryHour)
{
    method = WakeMethod::SoundOnly;
    ringAt0730();
    tickAt(at(8, 29, 59, 400));
    EXPECT_EQ(tickAt(at(8, 30, 0, 400)),
              (Effects{kRepaint, kShowTime, kBeep, kLight, fx::show(Window::OpeningTitle), fx::setNormal(Window::OpeningTitle)}));
    // A late tick past minute 30 of the next hour still brings it back.
    tickAt(at(9, 29, 59, 900));
    const Effects late = tickAt(at(9, 30, 1, 100));
    EXPECT_EQ(late.back(), fx::setNormal(Window::OpeningTitle));
}

TEST_F(ArmedAt0730, NoTriggerWithoutStartOrWithoutATime)
{
    AlarmState fresh;
    tick(fresh, at(23, 59, 59, 500, 16), method);
    EXPECT_EQ(tick(fresh, at(0, 0, 0, 500), method), kQuietTick);
    EXPECT_EQ(fresh.Alarm.Ringing, 0);

    release(state);
    tickAt(at(7, 29, 59, 400));
    EXPECT_EQ(tickAt(at(7, 30, 0, 400)), kQuietTick);
}

TEST_F(ArmedAt0730, ANewTimeSetWhileArmedRingsWithoutANewStart)
{
    setAlarmTime(state, "08", "00", HalfDay::AM);
    tickAt(at(7, 29, 59, 400));
    EXPECT_EQ(tickAt(at(7, 30, 0, 400)), kQuietTick);
    tickAt(at(7, 59, 59, 400));
    EXPECT_TRUE(sounds(tickAt(at(8, 0, 0, 400))));
}

TEST_F(ArmedAt0730, ASnoozePausesUntilTheResumeMinuteThenSoundsAgain)
{
    ringAt0730();
    snooze(state, kBackspace, "");
    // Silent, no flash; the challenge window stays up all the same.
    EXPECT_EQ(tickAt(at(7, 30, 1, 400)), (Effects{kRepaint, kShowTime, kKeepUp}));
    tickAt(at(7, 32, 58, 400)); // the ticks between are as quiet: no need to walk through them
    EXPECT_EQ(tickAt(at(7, 32, 59, 400)), (Effects{kRepaint, kShowTime, kKeepUp}));
    EXPECT_EQ(state.GetGame.SnoozeReady, snooze_ready::Taken);
    EXPECT_EQ(tickAt(at(7, 33, 0, 400)), (Effects{kRepaint, kShowTime, kBeep, kLight, flash(clBlack), kKeepUp}));
    EXPECT_EQ(state.Alarm.SoundOn, sound_on::MaySound);
    EXPECT_EQ(state.GetGame.SnoozeReady, snooze_ready::Ready);
}

// A minimised challenge window is brought back by every tick while a typing
// alarm rings or is snoozed, and no longer once it has ended.
TEST_F(ArmedAt0730, EveryTickKeepsTheChallengeWindowUpUntilTheAlarmEnds)
{
    const auto keepsUp = [](const Effects& effects) {
        return std::find(effects.begin(), effects.end(), kKeepUp) != effects.end();
    };
    EXPECT_FALSE(keepsUp(tickAt(at(7, 29, 59, 400)))) << "armed, not ringing";
    ringAt0730();
    snooze(state, kBackspace, "");
    EXPECT_TRUE(keepsUp(tickAt(at(7, 30, 1, 400)))) << "snoozed";

    AlarmState released = state;
    release(released);
    EXPECT_FALSE(keepsUp(tick(released, at(7, 30, 2, 400), method))) << "released";

    sentenceTyped(state, "typed", "typed");
    EXPECT_FALSE(keepsUp(tickAt(at(7, 30, 2, 400)))) << "the sentence was typed";
}

TEST_F(ArmedAt0730, ASnoozeNeverPausesPastItsResumeMinute)
{
    ringAt0730();
    tickAt(at(7, 40, 0, 400));
    // Counted from the trigger minute, the new resume minute (33) is already past.
    snooze(state, kBackspace, "");
    EXPECT_EQ(state.Alarm.ResumeMinute, 33);
    EXPECT_EQ(state.Alarm.SoundOn, sound_on::Snoozed);
    EXPECT_TRUE(sounds(tickAt(at(7, 40, 1, 400))));

}

TEST_F(ArmedAt0730, ASnoozeTakenInItsOwnResumeMinuteEndsOnTheNextTick)
{
    ringAt0730();
    tickAt(at(7, 33, 0, 400));
    snooze(state, kBackspace, "");
    EXPECT_EQ(state.Alarm.ResumeMinute, 33);
    EXPECT_TRUE(sounds(tickAt(at(7, 33, 1, 400))));
}

TEST_F(ArmedAt0730, ASnoozedAlarmResumesAfterTicksThatSkippedTheResumeMinute)
{
    ringAt0730();
    snooze(state, kBackspace, "");
    tickAt(at(7, 32, 59, 400));
    EXPECT_TRUE(sounds(tickAt(at(7, 34, 0, 200))));
}

TEST_F(ArmedAt0730, FiveSnoozesPerAlarmTheSixthIsRefused)
{
    ringAt0730();
    int minute = 30;
    for (int taken = 1; taken <= 5; ++taken) {
        snooze(state, kBackspace, "");
        EXPECT_EQ(state.Alarm.SnoozeCount, taken);
        minute += 3;
        tickAt(at(7, minute, 0, 400));
        ASSERT_EQ(state.Alarm.SoundOn, sound_on::MaySound) << "snooze " << taken;
    }
    snooze(state, kBackspace, "");
    EXPECT_EQ(state.Alarm.SnoozeCount, 5);
    EXPECT_EQ(state.Alarm.SoundOn, sound_on::MaySound);
    EXPECT_TRUE(sounds(tickAt(at(7, minute, 1, 400))));

    // A time set in between allows five more.
    setAlarmTime(state, "07", "30", HalfDay::AM);
    snooze(state, kBackspace, "");
    EXPECT_EQ(state.Alarm.SnoozeCount, 1);
}

TEST_F(ArmedAt0730, TheNextDaysTriggerRestartsResumeMinuteAndSnoozeCount)
{
    ringAt0730();
    snooze(state, kBackspace, "");
    tickAt(at(7, 29, 59, 400, 18));
    const Effects effects = tickAt(at(7, 30, 0, 400, 18));
    EXPECT_EQ(effects[3], fx::hide(Window::OpeningTitle));
    EXPECT_EQ(state.Alarm.SnoozeCount, 0);
    EXPECT_EQ(state.Alarm.ResumeMinute, 30);
    EXPECT_EQ(state.Alarm.SoundOn, sound_on::MaySound);
}

TEST_F(ArmedAt0730, ChangingTheMethodWhileRingingTakesEffectOnTheNextTick)
{
    ringAt0730();
    method = WakeMethod::SoundOnly;
    EXPECT_EQ(tickAt(at(7, 30, 1, 400)), (Effects{kRepaint, kShowTime, kBeep, kLight}));
    method = WakeMethod::Absolute;
    EXPECT_EQ(tickAt(at(7, 30, 2, 400)), (Effects{kRepaint, kShowTime, kBeep, kLight, flash(clBlack), kKeepUp}));
}

// Each alarm moment (its date, hour and minute) triggers at most once: a
// clock stepped back over it after it rang, by a time-sync correction or the
// repeated hour at the end of daylight saving, must not hide the main window
// again nor give back the snoozes taken.
struct StepBack {
    const char* name;
    const char* hour;
    HalfDay halfDay;
    LocalDateTime trigger;   // the tick that rings
    LocalDateTime lastBefore; // the last tick before the clock steps back
    LocalDateTime steppedTo;  // the clock after the step, before the moment
};

class SteppedBackClock : public ::testing::TestWithParam<StepBack> {};

TEST_P(SteppedBackClock, TheMomentDoesNotTriggerTwice)
{
    const StepBack& c = GetParam();
    AlarmState state;
    setAlarmTime(state, c.hour, "30", c.halfDay);
    start(state, c.hour, "30");
    const auto before = [](LocalDateTime t) {
        t.second = 59;
        t.minute -= 1;
        return t;
    };
    tick(state, before(c.trigger), WakeMethod::Normal);
    tick(state, c.trigger, WakeMethod::Normal);
    ASSERT_EQ(state.Alarm.Ringing, 1);
    snooze(state, kBackspace, "");
    tick(state, c.lastBefore, WakeMethod::Normal);

    tick(state, c.steppedTo, WakeMethod::Normal);
    tick(state, before(c.trigger), WakeMethod::Normal);
    const Effects again = tick(state, c.trigger, WakeMethod::Normal);
    EXPECT_EQ(std::count(again.begin(), again.end(), fx::hide(Window::OpeningTitle)), 0);
    EXPECT_EQ(state.Alarm.SnoozeCount, 1);

    // The same time on the next day is a new moment.
    LocalDateTime nextDay = c.trigger;
    nextDay.day += 1;
    tick(state, before(nextDay), WakeMethod::Normal);
    const Effects nextMorning = tick(state, nextDay, WakeMethod::Normal);
    EXPECT_EQ(std::count(nextMorning.begin(), nextMorning.end(), fx::hide(Window::OpeningTitle)), 1);
    EXPECT_EQ(state.Alarm.SnoozeCount, 0);
}

INSTANTIATE_TEST_SUITE_P(Steps, SteppedBackClock,
    ::testing::Values(
        StepBack{"TimeSyncCorrectionOfAFewSeconds", "07", HalfDay::AM, at(7, 30, 0, 400), at(7, 30, 2, 400),
                 at(7, 29, 57, 400)},
        StepBack{"RepeatedHourAtTheEndOfDaylightSaving", "01", HalfDay::AM, at(1, 30, 0, 400), at(1, 59, 59, 400),
                 at(1, 0, 0, 400)}),
    [](const auto& p) { return std::string(p.param.name); });

// A step of the local time alone (summer time, a new zone) is no sleep: the
// screen stays dark, and the alarm rings at its hour of the new local time.
TEST(Tick, ALocalTimeChangeKeepsTheScreenDarkAndTheAlarmAtItsLocalHour)
{
    struct Change {
        const char* what;
        ClockReading before;
        ClockReading after;
        ClockReading alarm; // 07:00:00.5 of the new local time
    };
    const auto march28 = [](int hour, int minute, int second) {
        return LocalDateTime{2027, 3, 28, hour, minute, second, 500};
    };
    const Change changes[] = {
        {"summer time begins", clocksAt(march28(1, 59, 59), 1), clocksAt(march28(3, 0, 0), 2),
         clocksAt(march28(7, 0, 0), 2)},
        {"a flight east", clocksAt(at(23, 0, 0, 500), 1), clocksAt(at(6, 0, 1, 500, 18), 8),
         clocksAt(at(7, 0, 0, 500, 18), 8)},
        {"a flight west", clocksAt(at(23, 0, 0, 500), 9), clocksAt(at(15, 0, 1, 500), 1),
         clocksAt(at(7, 0, 0, 500, 18), 1)},
    };
    for (const Change& c : changes) {
        AlarmState state;
        setAlarmTime(state, "07", "00", HalfDay::AM);
        start(state, "07", "00");
        tick(state, c.before, WakeMethod::Normal);
        EXPECT_EQ(tick(state, c.after, WakeMethod::Normal), kQuietTick) << c.what;

        ClockReading lastBefore = c.alarm;
        lastBefore.local.second = 59;
        lastBefore.local.minute = 59;
        lastBefore.local.hour = 6;
        lastBefore.utcMilliseconds -= 1000;
        lastBefore.steadyMilliseconds -= 1000;
        EXPECT_EQ(tick(state, lastBefore, WakeMethod::Normal), kQuietTick) << c.what;
        const Effects rings = tick(state, c.alarm, WakeMethod::Normal);
        EXPECT_EQ(std::count(rings.begin(), rings.end(), fx::hide(Window::OpeningTitle)), 1) << c.what;
        EXPECT_EQ(std::count(rings.begin(), rings.end(), kLight), 1) << c.what;
    }
}

// The hour skipped when summer time begins holds no moment of its own: an
// alarm set inside it rings at the first tick after the step, 03:00:00.
TEST(Tick, AnAlarmInTheHourSummerTimeSkipsRingsRightAfterTheStep)
{
    AlarmState state;
    setAlarmTime(state, "02", "30", HalfDay::AM);
    start(state, "02", "30");
    EXPECT_EQ(tick(state, clocksAt({2027, 3, 28, 1, 59, 59, 400}, 1), WakeMethod::Normal), kQuietTick);
    EXPECT_EQ(tick(state, clocksAt({2027, 3, 28, 3, 0, 0, 400}, 2), WakeMethod::Normal),
              (Effects{kRepaint, kShowTime, fx::showForAlarm(Window::GetGame), fx::hide(Window::OpeningTitle), kBeep,
                       kLight, flash(clBlack), kKeepUp}));
    EXPECT_EQ(state.Alarm.Ringing, 1);
}

TEST(Tick, SoundOnComesBackInTheResumeMinuteOfEveryHourButIsOnlyHeardWhileRinging)
{
    AlarmState state;
    EXPECT_EQ(tick(state, at(9, 0, 0, 500), WakeMethod::Normal), kQuietTick);
    EXPECT_EQ(state.Alarm.SoundOn, sound_on::MaySound);
    EXPECT_EQ(state.Alarm.Ringing, 0);
}

} // namespace
} // namespace mezamerun::core
