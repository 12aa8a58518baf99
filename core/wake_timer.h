#pragma once

#include "local_date_time.h"

#include <optional>

namespace mezamerun::core {

// Wakes a suspended machine at a moment of the local wall clock. Told after
// every event when the next wake-up is due; it acts on changes only, and an
// empty moment clears it. Where the system offers no way, the alarm still
// rings while the machine is awake, and the user is told.
class WakeTimer {
public:
    virtual ~WakeTimer() = default;
    virtual void scheduleWakeup(const std::optional<LocalDateTime>& moment) = 0;
};

} // namespace mezamerun::core
