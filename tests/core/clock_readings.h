#pragma once

#include "core/local_date_time.h"

#include <cstdint>

namespace mezamerun::core::test {

// A wall-clock reading in December 2026; the day defaults to the 17th.
inline LocalDateTime at(int hour, int minute, int second, int millisecond = 0, int day = 17)
{
    return {2026, 12, day, hour, minute, second, millisecond};
}

inline constexpr std::int64_t kHourMs = 60 * 60 * 1000;

// The machine's clocks at a local reading, in a zone `zoneHours` ahead of
// UTC, after it slept `sleptMs` in all: the steady clock stands that far
// behind UTC (from a start of its own, as a real one does).
inline ClockReading clocksAt(const LocalDateTime& local, int zoneHours, std::int64_t sleptMs = 0)
{
    const std::int64_t utc = wallMilliseconds(local) - zoneHours * kHourMs;
    return {local, utc, utc - sleptMs};
}

} // namespace mezamerun::core::test
