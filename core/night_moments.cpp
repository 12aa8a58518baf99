#include "night_moments.h"

#include "run_control.h"

#include <cstdint>

namespace mezamerun::core {
namespace {

constexpr std::int64_t kMinute = 60 * 1000;
constexpr std::int64_t kHour = 60 * kMinute;
constexpr std::int64_t kDay = 24 * kHour;
constexpr std::int64_t kLead = kWakeLeadSeconds * 1000LL;

std::int64_t floorMod(std::int64_t a, std::int64_t b)
{
    const std::int64_t r = a % b;
    return r < 0 ? r + b : r;
}

// The first moment after `from` of one that recurs every `period`, `offset`
// into each period of wall time.
std::int64_t nextAfter(std::int64_t from, std::int64_t period, std::int64_t offset)
{
    const std::int64_t ahead = floorMod(offset - from, period);
    return from + (ahead == 0 ? period : ahead);
}

// When the armed alarm sounds next, in wall milliseconds: its daily moment,
// or the end of a snooze. Nothing while it sounds or is not armed.
std::optional<std::int64_t> nextSounding(const AlarmState& state, std::int64_t now)
{
    const AlarmFields& a = state.Alarm;
    if (!alarmArmed(state) || a.AlarmSet != 1)
        return std::nullopt;
    if (a.Ringing == 1) {
        if (a.SoundOn != sound_on::Snoozed || a.ResumeMinute > 59)
            return std::nullopt;
        // As the tick sees it: a resume minute that has come, or lies further
        // ahead than one snooze (taken too late to pause), sounds at the next tick.
        const std::int64_t minutesAhead = floorMod(a.ResumeMinute - floorMod(now, kHour) / kMinute, 60);
        if (minutesAhead == 0 || minutesAhead > kSnoozeMinutes)
            return std::nullopt;
        return nextAfter(now, kHour, a.ResumeMinute * kMinute);
    }
    if (a.AlarmHour > 23 || a.AlarmMinute > 59)
        return std::nullopt;
    return nextAfter(now, kDay, a.AlarmHour * kHour + a.AlarmMinute * kMinute);
}

// The machine slept between two readings.
bool sleptBetween(const ClockReading& before, const ClockReading& after)
{
    const std::int64_t utcAdvance = after.utcMilliseconds - before.utcMilliseconds;
    const std::int64_t steadyAdvance = after.steadyMilliseconds - before.steadyMilliseconds;
    return utcAdvance - steadyAdvance > std::int64_t{kResumeGapSeconds} * 1000;
}

} // namespace

std::optional<LocalDateTime> wakeMoment(const AlarmState& state, const LocalDateTime& now)
{
    const std::int64_t nowMs = wallMilliseconds(now);
    const std::optional<std::int64_t> sounding = nextSounding(state, nowMs);
    if (!sounding)
        return std::nullopt;
    // Inside the lead, waking at the alarm's second itself is still worth it.
    const std::int64_t wake = *sounding - kLead > nowMs ? *sounding - kLead : *sounding;
    return fromWallMilliseconds(wake);
}

bool lidMustNotSuspend(const AlarmState& state, const LocalDateTime& now)
{
    if (!alarmArmed(state))
        return false;
    if (state.Alarm.Ringing == 1)
        return true;
    const std::int64_t nowMs = wallMilliseconds(now);
    const std::optional<std::int64_t> sounding = nextSounding(state, nowMs);
    return sounding && *sounding - nowMs <= kLead;
}

bool resumedWhileArmed(const AlarmState& state, const ClockReading& now)
{
    const std::optional<ClockReading>& previous = state.Alarm.PreviousTick;
    return alarmArmed(state) && state.Alarm.AlarmSet == 1 && previous && sleptBetween(*previous, now);
}

} // namespace mezamerun::core
