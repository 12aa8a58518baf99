#pragma once

#include <cstdint>

namespace mezamerun::core {

// A reading of the local wall clock, as the tick receives it. Nothing in the
// core reads a clock: every moment comes in through values of this type.
struct LocalDateTime {
    int year = 1970;
    int month = 1;  // 1..12
    int day = 1;    // 1..31
    int hour = 0;   // 0..23
    int minute = 0; // 0..59
    int second = 0; // 0..59
    int millisecond = 0;

    bool operator==(const LocalDateTime&) const = default;
};

// Milliseconds of wall-clock time since 1970-01-01 00:00:00.000 on the same
// wall clock. Wall time has no zone, so this is only for comparing readings.
std::int64_t wallMilliseconds(const LocalDateTime& t);

// The reading that many milliseconds after 1970-01-01 00:00:00.000.
LocalDateTime fromWallMilliseconds(std::int64_t milliseconds);

// The machine's clocks, read together at the program's edge for one tick.
// The local fields are what the alarm's rules read; the two other clocks
// tell a sleep of the machine from a change of the local time.
struct ClockReading {
    LocalDateTime local;
    // Since 1970-01-01 00:00:00 UTC: no step when the zone or summer time changes.
    std::int64_t utcMilliseconds = 0;
    // From any fixed start: never set, and standing still while the machine sleeps.
    std::int64_t steadyMilliseconds = 0;

    bool operator==(const ClockReading&) const = default;
};

} // namespace mezamerun::core
