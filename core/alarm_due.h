#pragma once

#include "local_date_time.h"

#include <cstdint>
#include <optional>

namespace mezamerun::core {

// "Does it ring now?" as a pure function of two clock readings.
//
// A tick reaches a moment when the tick before it came earlier than that
// moment and this one at or after it. Ticks come late, merge, and the clock can
// jump (sleep, a clock set forward), so waiting for a tick that decodes
// exactly second 0 would skip the alarm for a whole day after one late tick.
// A moment reached more than an hour ago is no longer due: the next
// occurrence stands. Without an earlier tick only a tick inside second 0 counts.

// Second 0 of hour:minute on any day, when reached: as wall-clock
// milliseconds (see wallMilliseconds), so that it names the date as well as
// the time and a caller can tell a moment met again after the clock stepped
// back from a new one. An hour above 23 or a minute above 59 never comes.
std::optional<std::int64_t> reachedDailyMoment(const std::optional<LocalDateTime>& previousTick,
                                               const LocalDateTime& now, std::uint16_t hour, std::uint16_t minute);

// Second 0 of the given minute in any hour.
bool hourlyMomentReached(const std::optional<LocalDateTime>& previousTick, const LocalDateTime& now,
                         std::uint16_t minute);

} // namespace mezamerun::core
