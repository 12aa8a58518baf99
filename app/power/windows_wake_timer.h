#pragma once

#include "core/local_date_time.h"
#include "core/trouble_channel.h"
#include "wake_trouble.h"
#include "core/wake_timer.h"

#include <optional>
#include <string>
#include <string_view>

namespace mezamerun::power {

// Wakes a sleeping Windows machine with a waitable timer set to resume the
// system at the moment. Nothing waits on the timer: the machine being awake
// is all that is wanted, and the tick rings. Where the system cannot wake
// for a timer, the trouble channel hears it, and the user is told until a
// timer is set that it wakes for, or no moment is wanted any more.
class WindowsWakeTimer : public core::WakeTimer {
public:
    // `troubles` must outlive this object.
    explicit WindowsWakeTimer(core::TroubleChannel& troubles) : trouble_(troubles) {}
    ~WindowsWakeTimer() override;
    WindowsWakeTimer(const WindowsWakeTimer&) = delete;
    WindowsWakeTimer& operator=(const WindowsWakeTimer&) = delete;

    void scheduleWakeup(const std::optional<core::LocalDateTime>& moment) override;

    // The waitable timer's handle; null until a moment was first scheduled.
    void* timerHandle() const { return timer_; }

private:

    WakeTrouble trouble_;
    std::optional<core::LocalDateTime> scheduled_;
    void* timer_ = nullptr;
};

// The moment of the local wall clock as an absolute due time for a waitable
// timer (UTC, in 100 ns units since 1601), by the time zone's rules for that
// date. Empty when the date cannot be converted.
std::optional<long long> absoluteDueTimeOf(const core::LocalDateTime& moment);

} // namespace mezamerun::power
