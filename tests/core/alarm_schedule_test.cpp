// Thousands of random nights: an alarm time, a start some minutes before it,
// and ticks that come late, stall, jump forward and step back the way a real
// timer and a real wall clock do. Whatever the ticks do, the alarm rings at
// the first tick that reaches its moment, never before, only once, and
// sounds from that tick on. Reproducible: each schedule is numbered and
// prints its number and its ticks when it fails.

#include "core/alarm_tick.h"
#include "core/alarm_time_setting.h"
#include "core/run_control.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace mezamerun::core {
namespace {

constexpr int kSchedules = 4000;
constexpr std::int64_t kSecond = 1000;
constexpr std::int64_t kMinute = 60 * kSecond;
constexpr std::int64_t kHour = 60 * kMinute;

// The date of a day count since 1970-01-01 (the inverse of the core's wall time).
LocalDateTime fromWallMilliseconds(std::int64_t ms)
{
    std::int64_t days = ms / (24 * kHour);
    std::int64_t rest = ms % (24 * kHour);
    days += 719468;
    const std::int64_t era = days / 146097;
    const std::int64_t dayOfEra = days - era * 146097;
    const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t monthIndex = (5 * dayOfYear + 2) / 153;
    const int day = static_cast<int>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
    const int month = static_cast<int>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
    const int year = static_cast<int>(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
    const int hour = static_cast<int>(rest / kHour);
    rest %= kHour;
    const int minute = static_cast<int>(rest / kMinute);
    rest %= kMinute;
    return {year, month, day, hour, minute, static_cast<int>(rest / kSecond), static_cast<int>(rest % kSecond)};
}

struct Schedule {
    int hour = 0;   // 24-hour form
    int minute = 0;
    WakeMethod method = WakeMethod::Normal;
    std::int64_t moment = 0; // the alarm moment the night is about, in wall milliseconds
    std::vector<std::int64_t> ticks;
};

std::string describe(int number, const Schedule& s)
{
    std::ostringstream out;
    out << "schedule " << number << ": alarm " << s.hour << ":" << s.minute
        << (s.method == WakeMethod::SoundOnly ? " sound only" : " typing") << ", ticks (ms from the moment):";
    for (std::int64_t t : s.ticks)
        out << ' ' << t - s.moment;
    return out.str();
}

Schedule makeSchedule(int number)
{
    std::mt19937 draw(static_cast<std::mt19937::result_type>(number));
    const auto uniform = [&draw](std::int64_t low, std::int64_t high) {
        return std::uniform_int_distribution<std::int64_t>(low, high)(draw);
    };
    Schedule s;
    // Midnight and the last minute of the day come up often, as they are the edges.
    switch (number % 4) {
    case 0: s.hour = 0, s.minute = 0; break;
    case 1: s.hour = 23, s.minute = 59; break;
    default: s.hour = static_cast<int>(uniform(0, 23)), s.minute = static_cast<int>(uniform(0, 59)); break;
    }
    s.method = uniform(0, 1) == 0 ? WakeMethod::SoundOnly : WakeMethod::Normal;

    // A night somewhere in 2026 or at the turn of the year.
    const LocalDateTime day = fromWallMilliseconds(
        wallMilliseconds(LocalDateTime{2026, 1, 1, 0, 0, 0, 0}) + uniform(0, 365) * 24 * kHour);
    s.moment = wallMilliseconds(LocalDateTime{day.year, day.month, day.day, s.hour, s.minute, 0, 0});

    // From a start before the moment until two minutes of ticks after it.
    std::int64_t t = s.moment - uniform(2 * kSecond, 10 * kMinute);
    int ticksAfterMoment = 0;
    while (ticksAfterMoment < 120) {
        s.ticks.push_back(t);
        ticksAfterMoment += t >= s.moment ? 1 : 0;
        const std::int64_t kind = uniform(0, 1999);
        if (kind < 40)
            t += uniform(2, 8) * kSecond; // a stall: the machine was busy
        else if (kind < 42)
            t += uniform(1, 60) * kMinute; // a clock set forward, a wake from sleep
        else if (kind < 60)
            t -= uniform(1, 3000); // a time-sync correction backwards
        else
            t += uniform(500, 1500); // a late or early timer
    }
    return s;
}

bool contains(const Effects& effects, const Effect& wanted)
{
    return std::find(effects.begin(), effects.end(), wanted) != effects.end();
}

// Runs one night and returns what went wrong, or nothing.
std::string runNight(const Schedule& s)
{
    AlarmState state;
    const HalfDay half = s.hour < 12 ? HalfDay::AM : HalfDay::PM;
    const int hour12 = s.hour % 12 == 0 ? 12 : s.hour % 12;
    setAlarmTime(state, std::to_string(hour12), std::to_string(s.minute), half);
    start(state, "07", "30");

    // The first tick at or past the moment after one before it must ring.
    std::size_t expected = s.ticks.size();
    for (std::size_t i = 1; i < s.ticks.size(); ++i) {
        if (s.ticks[i - 1] < s.moment && s.ticks[i] >= s.moment) {
            expected = i;
            break;
        }
    }

    int triggers = 0;
    for (std::size_t i = 0; i < s.ticks.size(); ++i) {
        const Effects effects = tick(state, fromWallMilliseconds(s.ticks[i]), s.method);
        const bool triggered = contains(effects, fx::hide(Window::OpeningTitle));
        if (triggered) {
            ++triggers;
            if (s.ticks[i] < s.moment)
                return "rang early, at tick " + std::to_string(i);
            if (i != expected)
                return "rang at tick " + std::to_string(i) + " instead of " + std::to_string(expected);
            if (s.method == WakeMethod::SoundOnly
                && !(contains(effects, fx::show(Window::OpeningTitle))
                     && contains(effects, fx::setNormal(Window::OpeningTitle))))
                return "the sound-only main window did not come back";
        }
        if (triggers > 1)
            return "the moment rang twice, again at tick " + std::to_string(i);
        if (i >= expected && !contains(effects, fx::playSound(kAlarmSound)))
            return "silent at tick " + std::to_string(i) + " after the trigger";
    }
    if (expected == s.ticks.size())
        return "the night never reaches its moment";
    if (triggers == 0)
        return "never rang";
    return {};
}

TEST(RandomNights, EveryAlarmRingsOnTimeOnceAndSoundsFromThen)
{
    std::size_t ticks = 0;
    for (int number = 0; number < kSchedules; ++number) {
        const Schedule s = makeSchedule(number);
        const std::string problem = runNight(s);
        ASSERT_TRUE(problem.empty()) << problem << "\n" << describe(number, s);
        ticks += s.ticks.size();
    }
    std::printf("%d schedules, %zu ticks\n", kSchedules, ticks);
}

} // namespace
} // namespace mezamerun::core
