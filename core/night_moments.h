#pragma once

#include "alarm_state.h"
#include "local_date_time.h"

#include <optional>

namespace mezamerun::core {

// How long before its alarm a sleeping machine is woken: long enough to
// resume, light the screen and be ringing by the alarm's second.
inline constexpr int kWakeLeadSeconds = 60;

// When a suspended machine must wake for the alarm, read after every event:
// the alarm's next moment (or, during a snooze, the end of the snooze) less
// the lead, or the moment itself once the lead has begun. Nothing while no
// alarm is armed, or while it rings.
std::optional<LocalDateTime> wakeMoment(const AlarmState& state, const LocalDateTime& now);

// Whether closing the lid must not suspend the machine: from the wake moment
// on until the alarm ends. A machine woken with its lid shut would otherwise
// be sent back to sleep before the alarm rings.
bool lidMustNotSuspend(const AlarmState& state, const LocalDateTime& now);

// How far the wall clock may run ahead of the tick before it, one second
// apart, with the machine awake all along.
inline constexpr int kResumeGapSeconds = 30;

// Whether the machine has just come back from sleep while an alarm is armed,
// read before the tick at `now`: the wall clock ran on between two ticks
// while the ticks, which count only waking time, did not. The desktop is
// then told of activity, as at the alarm, so that a desktop that sends a
// machine woken by a timer back to sleep keeps it up.
bool resumedWhileArmed(const AlarmState& state, const LocalDateTime& now);

} // namespace mezamerun::core
