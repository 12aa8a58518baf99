// The waitable timer that wakes a sleeping machine for the alarm, read back
// from the system: its due time, that clearing it keeps it from signalling,
// and what the user hears, and when, where the system cannot wake for a
// timer or the moment cannot be a timer's. Run in
// a zone with summer time (ctest sets TZ), where local time is not UTC.

#include "core/trouble_channel.h"
#include "power/windows_wake_timer.h"
#include "support/recording_notice.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace mezamerun::power {
namespace {

constexpr long long kTicksPerSecond = 10'000'000; // FILETIME counts 100 ns
constexpr DWORD kTimerResumeIgnored = 722;       // ERROR_TIMER_RESUME_IGNORED

// How long until the timer is due, as the system keeps it.
long long secondsLeft(void* timer)
{
    struct TimerBasicInformation {
        LARGE_INTEGER RemainingTime;
        BOOLEAN TimerState;
    };
    using QueryTimer = LONG(WINAPI*)(HANDLE, int, void*, ULONG, ULONG*);
    const auto query = reinterpret_cast<QueryTimer>(
        reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryTimer")));
    if (!query)
        return -1;
    TimerBasicInformation info{};
    if (query(timer, 0 /* TimerBasicInformation */, &info, sizeof info, nullptr) != 0)
        return -1;
    return info.RemainingTime.QuadPart / kTicksPerSecond;
}

// The local wall clock that many milliseconds from now, by the zone's rules.
core::LocalDateTime localIn(long long milliseconds)
{
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER ticks{};
    ticks.LowPart = now.dwLowDateTime;
    ticks.HighPart = now.dwHighDateTime;
    ticks.QuadPart += static_cast<unsigned long long>(milliseconds * 10'000);
    const FILETIME then{ticks.LowPart, ticks.HighPart};
    SYSTEMTIME utc{};
    SYSTEMTIME local{};
    FileTimeToSystemTime(&then, &utc);
    SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local);
    return {local.wYear, local.wMonth, local.wDay, local.wHour, local.wMinute, local.wSecond, local.wMilliseconds};
}

// Whether this system sets a timer but cannot resume for it (Wine, for one).
bool cannotResumeForATimer()
{
    HANDLE probe = CreateWaitableTimerW(nullptr, TRUE, nullptr);
    if (!probe)
        return false;
    LARGE_INTEGER inAnHour{};
    inAnHour.QuadPart = -3600 * kTicksPerSecond;
    SetLastError(ERROR_SUCCESS);
    const bool set = SetWaitableTimer(probe, &inAnHour, 0, nullptr, nullptr, TRUE);
    const DWORD said = GetLastError();
    CloseHandle(probe);
    return set && (said == ERROR_NOT_SUPPORTED || said == kTimerResumeIgnored);
}

// The program's trouble channel, keeping its lines and what the user was told.
struct RecordedTroubles {
    std::vector<std::string> lines;
    test::RecordingNotice notice;
    core::TroubleChannel channel{[this](const std::string& line) { lines.push_back(line); }, &notice};
};

const std::string kNoResume = "this system does not wake from sleep for a timer";
const std::string kNoMoment = "the alarm's moment is no time of this system's clock";

std::string lineFor(const std::string& problem)
{
    return "cannot wake the machine from sleep for the alarm: " + problem
           + "; the alarm rings only while the machine is awake";
}

TEST(WindowsWakeTimer, TheLocalMomentIsDueByTheZonesRulesForThatDate)
{
    TIME_ZONE_INFORMATION zone{};
    GetTimeZoneInformation(&zone);
    ASSERT_EQ(zone.Bias, -60) << "run with TZ=CET-1CEST,M3.5.0,M10.5.0/3, as ctest does";
    ASSERT_EQ(zone.DaylightBias, -60) << "run with TZ=CET-1CEST,M3.5.0,M10.5.0/3, as ctest does";

    struct Case {
        core::LocalDateTime moment;
        long long due; // UTC, in 100 ns since 1601
    };
    const Case cases[] = {
        {{2026, 3, 28, 7, 30, 0, 0}, 134191530000000000},
        // Summer time began that night: an hour earlier than the day before.
        {{2026, 3, 29, 7, 30, 0, 0}, 134192358000000000},
        {{2026, 12, 17, 7, 30, 0, 250}, 134419626000000000 + 250 * 10'000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(absoluteDueTimeOf(c.moment), c.due) << c.moment.month << "-" << c.moment.day;
}

TEST(WindowsWakeTimer, IsDueAtTheScheduledMoment)
{
    core::TroubleChannel troubles(core::TroubleChannel::Line{}); // says nothing
    WindowsWakeTimer timer(troubles);
    EXPECT_EQ(timer.timerHandle(), nullptr) << "nothing is made before a moment is scheduled";
    timer.scheduleWakeup(localIn(3600 * 1000));
    void* const handle = timer.timerHandle();
    ASSERT_NE(handle, nullptr);
    EXPECT_GE(secondsLeft(handle), 3590);
    EXPECT_LE(secondsLeft(handle), 3600);

    timer.scheduleWakeup(localIn(7200 * 1000));
    EXPECT_EQ(timer.timerHandle(), handle) << "moved, not made anew";
    EXPECT_GE(secondsLeft(handle), 7190);
    EXPECT_LE(secondsLeft(handle), 7200);
}

TEST(WindowsWakeTimer, ActsOnChangesOnly)
{
    core::TroubleChannel troubles(core::TroubleChannel::Line{}); // says nothing
    WindowsWakeTimer timer(troubles);
    const core::LocalDateTime inAnHour = localIn(3600 * 1000);
    timer.scheduleWakeup(inAnHour);
    // Moved behind its back: the same moment again sets nothing.
    LARGE_INTEGER inTwoHours{};
    inTwoHours.QuadPart = -7200 * kTicksPerSecond;
    ASSERT_TRUE(SetWaitableTimer(timer.timerHandle(), &inTwoHours, 0, nullptr, nullptr, FALSE));
    timer.scheduleWakeup(inAnHour);
    EXPECT_GE(secondsLeft(timer.timerHandle()), 7190);
}

// The timer signals at its moment, and not once it was cleared. A second
// ahead is as close as the timer can be watched without a long wait.
TEST(WindowsWakeTimer, SignalsAtTheMomentUnlessCleared)
{
    core::TroubleChannel troubles(core::TroubleChannel::Line{}); // says nothing
    WindowsWakeTimer timer(troubles);
    timer.scheduleWakeup(localIn(1000));
    EXPECT_EQ(WaitForSingleObject(timer.timerHandle(), 0), WAIT_TIMEOUT) << "not due yet";
    EXPECT_EQ(WaitForSingleObject(timer.timerHandle(), 3000), WAIT_OBJECT_0);

    timer.scheduleWakeup(localIn(1000));
    timer.scheduleWakeup(std::nullopt);
    EXPECT_EQ(WaitForSingleObject(timer.timerHandle(), 2000), WAIT_TIMEOUT);
}

// Where the system sets the timer but cannot resume for it (Wine, for one),
// the user is told while a moment is wanted, and no longer: cleared (the
// alarm disarmed, ringing or released), the notice goes, and the next
// moment tells it again. Standard error hears it once, in one line;
// elsewhere nothing is said.
TEST(WindowsWakeTimer, SaysWhileAMomentIsWantedThatTheSystemCannotWakeFor)
{
    const bool cannotResume = cannotResumeForATimer();
    RecordedTroubles troubles;
    WindowsWakeTimer timer(troubles.channel);
    timer.scheduleWakeup(localIn(3600 * 1000));
    timer.scheduleWakeup(localIn(5400 * 1000));
    if (!cannotResume) {
        timer.scheduleWakeup(std::nullopt);
        EXPECT_TRUE(troubles.notice.told.empty());
        EXPECT_TRUE(troubles.notice.withdrawn.empty());
        EXPECT_TRUE(troubles.lines.empty());
        return;
    }
    EXPECT_EQ(troubles.notice.told, std::vector<core::Trouble>{core::Trouble::NoWakeTimer});
    EXPECT_TRUE(troubles.notice.withdrawn.empty());

    timer.scheduleWakeup(std::nullopt);
    EXPECT_EQ(troubles.notice.withdrawn, std::vector<core::Trouble>{core::Trouble::NoWakeTimer});

    timer.scheduleWakeup(localIn(7200 * 1000));
    EXPECT_EQ(troubles.notice.told, (std::vector<core::Trouble>{core::Trouble::NoWakeTimer, core::Trouble::NoWakeTimer}));
    EXPECT_EQ(troubles.lines, std::vector<std::string>{lineFor(kNoResume)});
}

// A moment no timer can hold is told; a timer the system wakes for, set
// after it, ends the notice, and the next failure is told again. Where the
// system cannot wake for any timer, that trouble stands throughout, told once.
TEST(WindowsWakeTimer, SaysAgainWhenItFailsAfterATimerWasSet)
{
    const bool cannotResume = cannotResumeForATimer();
    const core::LocalDateTime beforeAnyTimer{1500, 1, 1, 7, 30, 0, 0};
    RecordedTroubles troubles;
    WindowsWakeTimer timer(troubles.channel);

    timer.scheduleWakeup(beforeAnyTimer);
    EXPECT_EQ(troubles.notice.told, std::vector<core::Trouble>{core::Trouble::NoWakeTimer});
    EXPECT_EQ(troubles.lines, std::vector<std::string>{lineFor(kNoMoment)});

    timer.scheduleWakeup(localIn(3600 * 1000));
    timer.scheduleWakeup(beforeAnyTimer);
    if (cannotResume) {
        EXPECT_TRUE(troubles.notice.withdrawn.empty());
        EXPECT_EQ(troubles.notice.told.size(), 1u);
        EXPECT_EQ(troubles.lines, (std::vector<std::string>{lineFor(kNoMoment), lineFor(kNoResume)}));
        return;
    }
    EXPECT_EQ(troubles.notice.withdrawn, std::vector<core::Trouble>{core::Trouble::NoWakeTimer});
    EXPECT_EQ(troubles.notice.told, (std::vector<core::Trouble>{core::Trouble::NoWakeTimer, core::Trouble::NoWakeTimer}));
    EXPECT_EQ(troubles.lines,
              (std::vector<std::string>{lineFor(kNoMoment), lineFor(kNoMoment)}));
}

} // namespace
} // namespace mezamerun::power
