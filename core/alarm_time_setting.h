#pragma once

#include "alarm_state.h"
#include "effects.h"

#include <string_view>

namespace mezamerun::core {

// The combo boxes' initial texts; no item equals them.
inline constexpr std::string_view kHourPlaceholder = "時";
inline constexpr std::string_view kMinutePlaceholder = "分";

// What the main window's Edit2 says once a time is set.
inline constexpr std::string_view kStartPrompt = "に起こします。起動ボタンを押して下さい";

enum class HalfDay { AM, PM };

// The hour or minute combo box's text changed.
void takeHourText(AlarmState& state, std::string_view cbox1Text);
void takeMinuteText(AlarmState& state, std::string_view cbox2Text);

// The dialog's set button. Takes both combo texts; a placeholder or a single
// blank refuses silently. Otherwise the time is converted to 24-hour form and,
// only when all of it is valid, stored, written to the main window and the
// dialog hidden. A text that is no number, or a time that can never come,
// raises an Error and changes nothing but HourText and MinuteText.
Effects setAlarmTime(AlarmState& state, std::string_view cbox1Text, std::string_view cbox2Text,
                     HalfDay halfDay);

} // namespace mezamerun::core
