#pragma once

#include "local_date_time.h"

namespace mezamerun::core {

// The machine's clocks, read by the program's edge and handed to the core.
class WallClock {
public:
    virtual ~WallClock() = default;
    virtual ClockReading now() = 0;
};

} // namespace mezamerun::core
