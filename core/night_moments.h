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

// How far the UTC clock may run ahead of the steady clock between two ticks
// with the machine awake all along: the clock's small corrections stay below.
inline constexpr int kResumeGapSeconds = 30;

// Whether the machine has just come back from sleep while an alarm is armed,
// read before the tick at `now`: the UTC clock ran on since the tick before
// while the steady clock, which stands still in sleep, did not. A change of
// the zone or of summer time moves only the local fields, so it is no sleep;
// neither is a clock set back. The desktop is then told of activity, as at
// the alarm, so that a desktop that sends a machine woken by a timer back to
// sleep keeps it up.
bool resumedWhileArmed(const AlarmState& state, const ClockReading& now);

} // namespace mezamerun::core
