#include "clock_readings.h"
#include "core/alarm_tick.h"
#include "core/alarm_time_setting.h"
#include "core/night_moments.h"
#include "core/run_control.h"
#include "core/wake_challenge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <ostream>

namespace mezamerun::core {

static std::ostream& operator<<(std::ostream& out, const LocalDateTime& t)
{
    return out << t.year << '-' << t.month << '-' << t.day << ' ' << t.hour << ':' << t.minute << ':' << t.second
               << '.' << t.millisecond;
}

namespace {

using test::at;
using test::clocksAt;
using test::kHourMs;

// A time set and started, with a tick early in the night, as the program does it.
AlarmState armedAt(const char* hour, const char* minute, HalfDay halfDay = HalfDay::AM)
{
    AlarmState state;
    setAlarmTime(state, hour, minute, halfDay);
    start(state, hour, minute);
    tick(state, at(4, 0, 0, 500), WakeMethod::Normal);
    return state;
}

// Ticks every second from one reading to another, on the same day.
void tickThrough(AlarmState& state, LocalDateTime from, const LocalDateTime& to)
{
    for (std::int64_t ms = wallMilliseconds(from); ms <= wallMilliseconds(to); ms += 1000)
        tick(state, fromWallMilliseconds(ms), WakeMethod::Normal);
}

AlarmState ringingSinceSevenThirty()
{
    AlarmState state = armedAt("07", "30");
    tickThrough(state, at(7, 29, 58, 500), at(7, 30, 5, 500));
    return state;
}

struct Case {
    const char* what;
    std::function<AlarmState()> events;
    LocalDateTime now;
    std::optional<LocalDateTime> wake;
    bool lidLocked;
};

TEST(NightMoments, WakeMomentAndLidAfterTheEventsOfANight)
{
    const Case cases[] = {
        {"nothing set", [] { return AlarmState{}; }, at(5, 0, 0), std::nullopt, false},
        {"set, not started",
         [] {
             AlarmState state;
             setAlarmTime(state, "07", "30", HalfDay::AM);
             return state;
         },
         at(5, 0, 0), std::nullopt, false},
        {"armed, alarm later today", [] { return armedAt("07", "30"); }, at(5, 0, 0), at(7, 29, 0), false},
        {"armed, the last moment before the lead", [] { return armedAt("07", "30"); }, at(7, 28, 59, 999),
         at(7, 29, 0), false},
        // Waking a minute early is no longer possible: the alarm's own second still is.
        {"armed, the lead has begun", [] { return armedAt("07", "30"); }, at(7, 29, 0), at(7, 30, 0), true},
        {"armed, inside the lead", [] { return armedAt("07", "30"); }, at(7, 29, 59, 900), at(7, 30, 0), true},
        {"armed, alarm passed today: tomorrow's", [] { return armedAt("07", "30"); }, at(9, 0, 0),
         at(7, 29, 0, 0, 18), false},
        {"armed in the evening, alarm in the morning", [] { return armedAt("06", "00"); }, at(23, 0, 0),
         at(5, 59, 0, 0, 18), false},
        {"armed before midnight, alarm at midnight, outside the lead", [] { return armedAt("12", "00"); },
         at(23, 58, 30), at(23, 59, 0), false},
        {"armed before midnight, alarm at midnight, inside the lead", [] { return armedAt("12", "00"); },
         at(23, 59, 30), at(0, 0, 0, 0, 18), true},
        {"armed at the turn of the year, inside the lead", [] { return armedAt("12", "00"); },
         LocalDateTime{2026, 12, 31, 23, 59, 30, 0}, LocalDateTime{2027, 1, 1, 0, 0, 0, 0}, true},
        {"armed, alarm in the evening", [] { return armedAt("09", "15", HalfDay::PM); }, at(12, 0, 0),
         at(21, 14, 0), false},
        {"ringing", ringingSinceSevenThirty, at(7, 30, 5, 700), std::nullopt, true},
        {"snoozed: the end of the snooze",
         [] {
             AlarmState state = ringingSinceSevenThirty();
             snooze(state, kBackspace, "");
             return state;
         },
         at(7, 30, 5, 700), at(7, 32, 0), true},
        {"snoozed, the snooze's end inside the lead",
         [] {
             AlarmState state = ringingSinceSevenThirty();
             snooze(state, kBackspace, "");
             tickThrough(state, at(7, 30, 6, 500), at(7, 32, 30, 500));
             return state;
         },
         at(7, 32, 30, 700), at(7, 33, 0), true},
        {"snoozed twice: the end of the second snooze",
         [] {
             AlarmState state = ringingSinceSevenThirty();
             snooze(state, kBackspace, "");
             tickThrough(state, at(7, 30, 6, 500), at(7, 33, 1, 500));
             snooze(state, kBackspace, "");
             return state;
         },
         at(7, 33, 1, 700), at(7, 35, 0), true},
        {"snoozed into the next hour",
         [] {
             AlarmState state = armedAt("07", "58");
             tickThrough(state, at(7, 57, 59, 500), at(7, 58, 1, 500));
             snooze(state, kBackspace, "");
             return state;
         },
         at(7, 58, 1, 700), at(8, 0, 0), true},
        // Taken after ringing for six minutes, the snooze's minute is already
        // behind the clock: the next tick sounds again, so nothing is to wake for.
        {"snoozed too late to pause",
         [] {
             AlarmState state = ringingSinceSevenThirty();
             tickThrough(state, at(7, 30, 6, 500), at(7, 36, 0, 500));
             snooze(state, kBackspace, "");
             return state;
         },
         at(7, 36, 0, 700), std::nullopt, true},
        {"snoozed, then sounding again",
         [] {
             AlarmState state = ringingSinceSevenThirty();
             snooze(state, kBackspace, "");
             tickThrough(state, at(7, 30, 6, 500), at(7, 33, 0, 500));
             return state;
         },
         at(7, 33, 0, 700), std::nullopt, true},
        {"released while armed",
         [] {
             AlarmState state = armedAt("07", "30");
             release(state);
             return state;
         },
         at(5, 0, 0), std::nullopt, false},
        {"released while snoozed",
         [] {
             AlarmState state = ringingSinceSevenThirty();
             snooze(state, kBackspace, "");
             release(state);
             return state;
         },
         at(7, 30, 5, 700), std::nullopt, false},
        {"the sentence typed",
         [] {
             AlarmState state = ringingSinceSevenThirty();
             sentenceTyped(state, "起きた", "起きた");
             return state;
         },
         at(7, 30, 5, 700), std::nullopt, false},
        {"started again after the release: tomorrow's",
         [] {
             AlarmState state = ringingSinceSevenThirty();
             release(state);
             start(state, "07", "30");
             tick(state, at(7, 30, 6, 500), WakeMethod::Normal);
             return state;
         },
         at(7, 30, 6, 700), at(7, 29, 0, 0, 18), false},
    };
    for (const Case& c : cases) {
        const AlarmState state = c.events();
        EXPECT_EQ(wakeMoment(state, c.now), c.wake) << c.what;
        EXPECT_EQ(lidMustNotSuspend(state, c.now), c.lidLocked) << c.what;
    }
}

// The lid is left to the user until the wake moment, and held from it on:
// the two rules meet at the same millisecond.
TEST(NightMoments, TheLidIsHeldFromTheWakeMomentOn)
{
    const AlarmState state = armedAt("07", "30");
    const std::optional<LocalDateTime> wake = wakeMoment(state, at(3, 0, 0));
    ASSERT_EQ(wake, at(7, 29, 0));
    const std::int64_t wakeMs = wallMilliseconds(*wake);
    EXPECT_FALSE(lidMustNotSuspend(state, fromWallMilliseconds(wakeMs - 1)));
    EXPECT_TRUE(lidMustNotSuspend(state, *wake));
    EXPECT_TRUE(lidMustNotSuspend(state, at(7, 29, 59, 999)));
}

// The tick that follows a sleep (the UTC clock far ahead of the steady one
// since the tick before) tells the desktop of activity while an alarm is
// armed; a step of the local time alone is no sleep.
TEST(NightMoments, TheTickAfterASleepLightsTheScreen)
{
    struct Resume {
        const char* what;
        std::function<AlarmState()> events;
        ClockReading before; // the tick before
        ClockReading now;
        bool lit;
    };
    const auto armed = [] { return armedAt("07", "00"); };
    // The night summer time begins in central Europe: 02:00 is 03:00.
    const auto march28 = [](int hour, int minute, int second) {
        return LocalDateTime{2027, 3, 28, hour, minute, second, 500};
    };
    constexpr std::int64_t kSecond = 1000;
    const Resume cases[] = {
        {"summer time begins", armed, clocksAt(march28(1, 59, 59), 1), clocksAt(march28(3, 0, 0), 2), false},
        {"summer time ends", armed, clocksAt(march28(2, 59, 59), 2), clocksAt(march28(2, 0, 0), 1), false},
        {"a flight east, the zone changed", armed, clocksAt(at(23, 0, 0, 500), 1), clocksAt(at(6, 0, 1, 500, 18), 8),
         false},
        {"a flight west, the zone changed", armed, clocksAt(at(23, 0, 0, 500), 9), clocksAt(at(15, 0, 1, 500), 1),
         false},
        {"suspended at 23:00, woken a minute before the alarm", armed, clocksAt(at(23, 0, 0, 500), 0),
         clocksAt(at(6, 59, 20, 500, 18), 0, 8 * kHourMs - 41 * kSecond), true},
        {"suspended through the start of summer time", armed, clocksAt(march28(1, 0, 0), 1),
         clocksAt(march28(6, 59, 20), 2, 4 * kHourMs), true},
        {"a sleep just over the limit", armed, clocksAt(at(5, 0, 0, 500), 0), clocksAt(at(5, 0, 31, 500), 0, 30001),
         true},
        {"a sleep within the limit", armed, clocksAt(at(5, 0, 0, 500), 0), clocksAt(at(5, 0, 31, 500), 0, 30000),
         false},
        {"a late tick, awake", armed, clocksAt(at(5, 0, 0, 500), 0), clocksAt(at(5, 2, 0, 500), 0), false},
        {"the next second", armed, clocksAt(at(5, 0, 0, 500), 0), clocksAt(at(5, 0, 1, 500), 0), false},
        {"the clock set back an hour", armed, clocksAt(at(5, 0, 0, 500), 0),
         {at(4, 0, 1, 500), wallMilliseconds(at(4, 0, 1, 500)), wallMilliseconds(at(5, 0, 1, 500))}, false},
        {"not armed", [] { return AlarmState{}; }, clocksAt(at(23, 0, 0, 500), 0),
         clocksAt(at(6, 59, 20, 500, 18), 0, 8 * kHourMs), false},
        {"released before the night",
         [] {
             AlarmState state = armedAt("07", "00");
             release(state);
             return state;
         },
         clocksAt(at(23, 0, 0, 500), 0), clocksAt(at(6, 59, 20, 500, 18), 0, 8 * kHourMs), false},
    };
    for (const Resume& c : cases) {
        AlarmState state = c.events();
        tick(state, c.before, WakeMethod::Normal);
        EXPECT_EQ(resumedWhileArmed(state, c.now), c.lit) << c.what;
        const Effects effects = tick(state, c.now, WakeMethod::Normal);
        EXPECT_EQ(std::count(effects.begin(), effects.end(), fx::lightScreen()), c.lit ? 1 : 0) << c.what;
    }
}

// Ringing, the tick lights the screen once, resumed or not.
TEST(NightMoments, ARingingTickLightsTheScreenOnce)
{
    AlarmState state = armedAt("07", "00");
    tick(state, at(6, 59, 59, 500), WakeMethod::Normal);
    tick(state, at(7, 0, 0, 500), WakeMethod::Normal);
    const Effects effects = tick(state, at(7, 5, 0, 500), WakeMethod::Normal);
    EXPECT_EQ(std::count(effects.begin(), effects.end(), fx::lightScreen()), 1);
}

} // namespace
} // namespace mezamerun::core
