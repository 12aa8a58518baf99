#include "windows_wake_timer.h"

#include <windows.h>

#include <string>

namespace mezamerun::power {
namespace {

// Set all the same, the timer then only signals once the machine is awake
// anyway. Older systems say ERROR_NOT_SUPPORTED; the value below is missing
// from some SDKs' headers.
constexpr DWORD kTimerResumeIgnored = 722; // ERROR_TIMER_RESUME_IGNORED

std::string lastErrorText(DWORD error)
{
    return "system error " + std::to_string(error);
}

} // namespace

std::optional<long long> absoluteDueTimeOf(const core::LocalDateTime& moment)
{
    if (moment.year < 1601 || moment.year > 30827)
        return std::nullopt;
    SYSTEMTIME local{};
    local.wYear = static_cast<WORD>(moment.year);
    local.wMonth = static_cast<WORD>(moment.month);
    local.wDay = static_cast<WORD>(moment.day);
    local.wHour = static_cast<WORD>(moment.hour);
    local.wMinute = static_cast<WORD>(moment.minute);
    local.wSecond = static_cast<WORD>(moment.second);
    local.wMilliseconds = static_cast<WORD>(moment.millisecond);
    SYSTEMTIME utc{};
    FILETIME due{};
    // The zone's rule for that date, summer time included.
    if (!TzSpecificLocalTimeToSystemTime(nullptr, &local, &utc) || !SystemTimeToFileTime(&utc, &due))
        return std::nullopt;
    return static_cast<long long>((static_cast<unsigned long long>(due.dwHighDateTime) << 32) | due.dwLowDateTime);
}

WindowsWakeTimer::~WindowsWakeTimer()
{
    if (timer_) {
        CancelWaitableTimer(timer_);
        CloseHandle(timer_);
    }
}

void WindowsWakeTimer::scheduleWakeup(const std::optional<core::LocalDateTime>& moment)
{
    if (moment == scheduled_)
        return;
    scheduled_ = moment;
    if (timer_)
        CancelWaitableTimer(timer_);
    if (!moment) {
        trouble_.noneWanted();
        return;
    }
    const std::optional<long long> due = absoluteDueTimeOf(*moment);
    if (!due) {
        trouble_.failed(WakeTrouble::Failure::OutOfRange, "the alarm's moment is no time of this system's clock");
        return;
    }
    if (!timer_) {
        timer_ = CreateWaitableTimerW(nullptr, TRUE, nullptr);
        if (!timer_) {
            trouble_.failed(WakeTrouble::Failure::NoTimer, "no waitable timer (" + lastErrorText(GetLastError()) + ")");
            return;
        }
    }
    LARGE_INTEGER dueTime{};
    dueTime.QuadPart = *due; // positive: an absolute time
    SetLastError(ERROR_SUCCESS);
    if (!SetWaitableTimer(timer_, &dueTime, 0, nullptr, nullptr, TRUE)) {
        trouble_.failed(WakeTrouble::Failure::NotSet,
                        "the waitable timer was not set (" + lastErrorText(GetLastError()) + ")");
        return;
    }
    const DWORD said = GetLastError();
    if (said == ERROR_NOT_SUPPORTED || said == kTimerResumeIgnored)
        trouble_.failed(WakeTrouble::Failure::NoResume, "this system does not wake from sleep for a timer");
    else
        trouble_.held();
}

} // namespace mezamerun::power
