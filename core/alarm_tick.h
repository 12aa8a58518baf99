#pragma once

#include "alarm_state.h"
#include "effects.h"
#include "local_date_time.h"

namespace mezamerun::core {

// The one-second tick: shows the time, triggers the alarm when its moment has
// been reached, lets a snoozed alarm sound again at its resume minute, plays
// the sound and flashes the challenge window while the alarm sounds, and
// brings the main window back for the sound-only method.
Effects tick(AlarmState& state, const ClockReading& now, WakeMethod method);

// The tick of a reading of the local clock alone, for a machine awake in one
// zone since the tick before: its other clocks are taken to have run with the
// local one, so no sleep is seen.
Effects tick(AlarmState& state, const LocalDateTime& now, WakeMethod method);

} // namespace mezamerun::core
