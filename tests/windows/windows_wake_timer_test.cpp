// The waitable timer that wakes a sleeping machine for the alarm, read back
// from the system: its due time, that clearing it keeps it from signalling,
// and what the user hears where the system cannot wake for a timer. Run in
// a zone with summer time (ctest sets TZ), where local time is not UTC.

#include "power/windows_wake_timer.h"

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

struct RecordingNotice : core::UserNotice {
    void tell(core::Trouble trouble, std::string_view details) override
    {
        told.emplace_back(trouble, std::string(details));
    }
    std::vector<std::pair<core::Trouble, std::string>> told;
};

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
    RecordingNotice notice;
    WindowsWakeTimer timer(notice, [](const std::string&) {});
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
    RecordingNotice notice;
    WindowsWakeTimer timer(notice, [](const std::string&) {});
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
    RecordingNotice notice;
    WindowsWakeTimer timer(notice, [](const std::string&) {});
    timer.scheduleWakeup(localIn(1000));
    EXPECT_EQ(WaitForSingleObject(timer.timerHandle(), 0), WAIT_TIMEOUT) << "not due yet";
    EXPECT_EQ(WaitForSingleObject(timer.timerHandle(), 3000), WAIT_OBJECT_0);

    timer.scheduleWakeup(localIn(1000));
    timer.scheduleWakeup(std::nullopt);
    EXPECT_EQ(WaitForSingleObject(timer.timerHandle(), 2000), WAIT_TIMEOUT);
}

// Where the system sets the timer but cannot resume for it (Wine, for one),
// the user hears it once however often a moment is scheduled; elsewhere never.
TEST(WindowsWakeTimer, SaysOnceWhenTheSystemCannotWakeForATimer)
{
    HANDLE probe = CreateWaitableTimerW(nullptr, TRUE, nullptr);
    ASSERT_NE(probe, nullptr);
    LARGE_INTEGER inAnHour{};
    inAnHour.QuadPart = -3600 * kTicksPerSecond;
    SetLastError(ERROR_SUCCESS);
    ASSERT_TRUE(SetWaitableTimer(probe, &inAnHour, 0, nullptr, nullptr, TRUE));
    const DWORD said = GetLastError();
    CloseHandle(probe);
    const bool cannotResume = said == ERROR_NOT_SUPPORTED || said == kTimerResumeIgnored;

    RecordingNotice notice;
    std::vector<std::string> lines;
    {
        WindowsWakeTimer timer(notice, [&lines](const std::string& line) { lines.push_back(line); });
        timer.scheduleWakeup(localIn(3600 * 1000));
        timer.scheduleWakeup(std::nullopt);
        timer.scheduleWakeup(localIn(7200 * 1000));
    }
    if (!cannotResume) {
        EXPECT_TRUE(notice.told.empty());
        EXPECT_TRUE(lines.empty());
        return;
    }
    ASSERT_EQ(notice.told.size(), 1u);
    EXPECT_EQ(notice.told[0].first, core::Trouble::NoWakeTimer);
    EXPECT_EQ(notice.told[0].second, "this system does not wake from sleep for a timer");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "cannot wake the machine from sleep for the alarm: this system does not wake from sleep for "
                        "a timer; the alarm rings only while the machine is awake");
}

} // namespace
} // namespace mezamerun::power
