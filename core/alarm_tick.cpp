#include "alarm_tick.h"

#include "alarm_due.h"
#include "night_moments.h"
#include "wake_challenge.h"

#include <algorithm>

namespace mezamerun::core {
namespace {

// A snooze pauses until ResumeMinute, never longer than one snooze interval;
// a resume minute further ahead than that was already behind the clock when
// the snooze was taken (or the clock jumped), so the pause is over.
bool resumeMinuteReached(const AlarmFields& a)
{
    if (a.ResumeMinute == a.NowMinute)
        return true;
    const int minutesAhead = (a.ResumeMinute - a.NowMinute + 60) % 60;
    return a.SoundOn == sound_on::Snoozed && minutesAhead > kSnoozeMinutes;
}

// Black on even seconds, red on odd ones.
TColor flashColorFor(std::uint16_t second)
{
    return second % 2 == 0 ? clBlack : clRed;
}

} // namespace

Effects tick(AlarmState& state, const ClockReading& reading, WakeMethod method)
{
    AlarmFields& a = state.Alarm;
    const bool typingMethod = method != WakeMethod::SoundOnly;
    const bool started = state.OpeningTitle.RunState == run_state::Started;
    const bool resumed = resumedWhileArmed(state, reading);
    const LocalDateTime& now = reading.local;
    const std::optional<LocalDateTime> previous =
        a.PreviousTick ? std::optional(a.PreviousTick->local) : std::nullopt;

    a.NowHour = static_cast<std::uint16_t>(now.hour);
    a.NowMinute = static_cast<std::uint16_t>(now.minute);
    a.NowSecond = static_cast<std::uint16_t>(now.second);
    Effects effects{fx::repaint(Window::Alarm), fx::showTime()};

    const std::optional<std::int64_t> moment = reachedDailyMoment(previous, now, a.AlarmHour, a.AlarmMinute);
    if (started && a.AlarmSet == 1 && moment && moment != a.LastTriggeredMoment) {
        a.LastTriggeredMoment = moment;
        a.Ringing = 1;
        a.SoundOn = sound_on::MaySound;
        a.ResumeMinute = a.NowMinute;
        a.SnoozeCount = 0;
        state.GetGame.SnoozeReady = snooze_ready::Ready;
        // The challenge comes before the main window goes, so that the
        // keyboard passes from one to the other and rests nowhere between.
        if (typingMethod)
            effects.push_back(fx::showForAlarm(Window::GetGame));
        effects.push_back(fx::hide(Window::OpeningTitle));
    }

    if (resumeMinuteReached(a))
        a.SoundOn = sound_on::MaySound;

    if (a.Ringing == 1 && a.SoundOn == sound_on::MaySound && started) {
        effects.push_back(fx::playSound(kAlarmSound));
        // A ringing alarm nobody sees is no better than one nobody hears.
        effects.push_back(fx::lightScreen());
        if (typingMethod) {
            a.FlashColor = flashColorFor(a.NowSecond);
            effects.push_back(fx::setColor(Window::GetGame, a.FlashColor));
            state.GetGame.SnoozeReady = snooze_ready::Ready;
        } else if (hourlyMomentReached(previous, now, a.AlarmMinute)) {
            // A main window hidden by the trigger must come back for the release button.
            effects.push_back(fx::show(Window::OpeningTitle));
            effects.push_back(fx::setNormal(Window::OpeningTitle));
        }
    }

    // Back from sleep before its alarm: told as at the alarm, so the desktop keeps the machine up.
    if (resumed && std::find(effects.begin(), effects.end(), fx::lightScreen()) == effects.end())
        effects.push_back(fx::lightScreen());

    // The challenge window is the only way to end a typing alarm: minimised,
    // it would leave the alarm sounding with nothing to type into.
    if (typingMethod && challengeMustStayUp(state))
        effects.push_back(fx::restore(Window::GetGame));

    a.PreviousTick = reading;
    return effects;
}

Effects tick(AlarmState& state, const LocalDateTime& now, WakeMethod method)
{
    const std::int64_t awake = wallMilliseconds(now);
    return tick(state, ClockReading{now, awake, awake}, method);
}

} // namespace mezamerun::core
