#pragma once

#include "core/local_date_time.h"

namespace mezamerun::core::test {

// A wall-clock reading in December 2026; the day defaults to the 17th.
inline LocalDateTime at(int hour, int minute, int second, int millisecond = 0, int day = 17)
{
    return {2026, 12, day, hour, minute, second, millisecond};
}

} // namespace mezamerun::core::test
