#include "run_control.h"

#include "alarm_time_setting.h"

namespace mezamerun::core {

Effects start(AlarmState& state, std::string_view cbox1Text, std::string_view cbox2Text)
{
    if (cbox1Text == kHourPlaceholder || cbox2Text == kMinutePlaceholder || state.Alarm.AlarmSet != 1)
        return {};
    Effects effects{fx::playSound(kAlarmSound)};
    state.OpeningTitle.RunState = run_state::Started;
    effects.push_back(fx::minimise(Window::OpeningTitle));
    return effects;
}

Effects release(AlarmState& state)
{
    state.OpeningTitle.RunState = run_state::Released;
    // Left ringing, the alarm would sound again at once on the next start.
    state.Alarm.Ringing = 0;
    state.Alarm.SoundOn = sound_on::Stopped;
    return {};
}

bool alarmArmed(const AlarmState& state)
{
    return state.OpeningTitle.RunState == run_state::Started;
}

} // namespace mezamerun::core
