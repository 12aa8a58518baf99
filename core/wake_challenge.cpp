#include "wake_challenge.h"

namespace mezamerun::core {

Effects snooze(AlarmState& state, int keyChar, std::string_view write1TextBefore)
{
    AlarmFields& a = state.Alarm;
    if (keyChar != kBackspace || !write1TextBefore.empty() || a.SnoozeCount >= kMaxSnoozes
        || state.GetGame.SnoozeReady != snooze_ready::Ready)
        return {};
    state.GetGame.SnoozeReady = snooze_ready::Taken;
    a.SoundOn = sound_on::Snoozed;
    a.SnoozeCount = static_cast<std::uint16_t>(a.SnoozeCount + 1);
    a.ResumeMinute = static_cast<std::uint16_t>((a.ResumeMinute + kSnoozeMinutes) % 60);
    return {};
}

Effects sentenceTyped(AlarmState& state, std::string_view write1Text, std::string_view look1Caption)
{
    if (write1Text != look1Caption)
        return {};
    Effects effects{fx::show(Window::OpeningTitle)};
    state.Alarm.SoundOn = sound_on::Stopped;
    state.Alarm.Ringing = 0;
    effects.push_back(fx::hide(Window::GetGame));
    effects.push_back(fx::setNormal(Window::OpeningTitle));
    state.OpeningTitle.RunState = run_state::Released;
    effects.push_back(fx::setText(Window::GetGame, Control::Write1, ""));
    return effects;
}

bool challengeMustStayUp(const AlarmState& state)
{
    return state.Alarm.Ringing == 1 && state.OpeningTitle.RunState == run_state::Started;
}

} // namespace mezamerun::core
