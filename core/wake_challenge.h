#pragma once

#include "alarm_state.h"
#include "effects.h"

#include <string_view>

namespace mezamerun::core {

inline constexpr int kBackspace = 8;

// A character reached the challenge window's input box, before the box acts
// on it. Backspace in an empty box pauses a sounding alarm until ResumeMinute,
// moved three minutes on, at most kMaxSnoozes times per alarm.
Effects snooze(AlarmState& state, int keyChar, std::string_view write1TextBefore);

// The input box's text changed. When it equals the shown sentence byte for
// byte, the alarm ends: the main window comes back, the challenge window goes
// and the box is emptied.
Effects sentenceTyped(AlarmState& state, std::string_view write1Text, std::string_view look1Caption);

// While an armed alarm rings, the challenge window stays on the screen: a
// close request is refused and a minimised window comes back, since hiding
// it would leave the alarm sounding with no way to type it off.
bool challengeMustStayUp(const AlarmState& state);

} // namespace mezamerun::core
