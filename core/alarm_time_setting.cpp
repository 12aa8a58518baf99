#include "alarm_time_setting.h"

#include "errors.h"
#include "int_conversion.h"

#include <string>

namespace mezamerun::core {
namespace {

constexpr std::string_view kOneBlank = " ";

std::uint16_t toTwentyFourHour(std::uint16_t hour, HalfDay halfDay)
{
    if (halfDay == HalfDay::AM)
        return hour == 12 ? 0 : hour;
    return hour == 12 ? hour : toUInt16Checked(std::int64_t{hour} + 12);
}

} // namespace

void takeHourText(AlarmState& state, std::string_view cbox1Text)
{
    state.Alarm.HourText = cbox1Text;
}

void takeMinuteText(AlarmState& state, std::string_view cbox2Text)
{
    state.Alarm.MinuteText = cbox2Text;
}

Effects setAlarmTime(AlarmState& state, std::string_view cbox1Text, std::string_view cbox2Text,
                     HalfDay halfDay)
{
    AlarmFields& a = state.Alarm;
    a.HourText = cbox1Text;
    a.MinuteText = cbox2Text;
    if (a.HourText == kHourPlaceholder || a.MinuteText == kMinutePlaceholder || a.HourText == kOneBlank
        || a.MinuteText == kOneBlank)
        return {};

    // All or nothing: a time half taken would arm a moment the user never chose.
    const std::uint16_t hour12 = toUInt16Checked(strToInt(a.HourText));
    const std::uint16_t minute = toUInt16Checked(strToInt(a.MinuteText));
    const std::uint16_t hour = toTwentyFourHour(hour12, halfDay);
    if (hour > 23 || minute > 59)
        throw Error(std::string(kRangeCheckError));

    a.AlarmSet = 1;
    a.AlarmHour = hour;
    a.AlarmMinute = minute;
    a.AmPmText = halfDay == HalfDay::AM ? "00 AM" : "00 PM";
    a.AlarmTimeText = a.HourText + ":" + a.MinuteText + ":" + a.AmPmText;
    Effects effects{
        fx::setText(Window::OpeningTitle, Control::Edit1, " " + a.AlarmTimeText),
        fx::setText(Window::OpeningTitle, Control::Edit2, std::string(kStartPrompt)),
        fx::hide(Window::Alarm),
    };
    a.SnoozeCount = 0;
    return effects;
}

} // namespace mezamerun::core
