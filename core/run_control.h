#pragma once

#include "alarm_state.h"
#include "effects.h"

#include <string_view>

namespace mezamerun::core {

// The main window's start button. Refuses silently while either combo box of
// the dialog shows its placeholder (the texts as they stand now, not the time
// last set) or no time has been set; otherwise plays the sound once as a test,
// arms the alarm and minimises the main window.
Effects start(AlarmState& state, std::string_view cbox1Text, std::string_view cbox2Text);

// The main window's release button: disarms, and ends a ringing alarm, so
// that a later start waits for the alarm time again.
Effects release(AlarmState& state);

// An alarm is armed from Start until it is disarmed: by Release, by the
// typed sentence, or by the end of the program. Only then must the machine
// stay awake for it.
bool alarmArmed(const AlarmState& state);

} // namespace mezamerun::core
