#pragma once

#include "colors.h"
#include "local_date_time.h"

#include <cstdint>
#include <optional>
#include <string>

namespace mezamerun::core {

// The item index of the main window's method group RadioMode. It is read
// afresh whenever it is needed, so it is an input of the events, not state.
enum class WakeMethod : std::int32_t { SoundOnly = 0, Normal = 1, Absolute = 2 };

// Fields of the alarm time dialog `Alarm`, which owns most of the alarm.
struct AlarmFields {
    TColor FlashColor = clBlack;   // the challenge window's last flash colour
    std::string AlarmTimeText;     // e.g. "07:30:00 AM", as accepted
    std::string HourText;          // CBox1's text as last taken
    std::string MinuteText;        // CBox2's text as last taken
    std::string AmPmText;          // "00 AM" or "00 PM"
    std::uint16_t NowHour = 0;     // decoded by the last tick
    std::uint16_t NowMinute = 0;
    std::uint16_t NowSecond = 0;
    std::uint16_t AlarmHour = 0;   // 24-hour form
    std::uint16_t AlarmMinute = 0;
    std::uint16_t AlarmSet = 0;    // 1 once a time has been accepted; never back to 0
    std::uint16_t Ringing = 0;     // 1 from the trigger until the alarm is ended
    std::uint16_t SoundOn = 0;     // 0 stopped, 1 may sound, 2 paused by a snooze
    std::uint16_t ResumeMinute = 0;
    std::uint16_t SnoozeCount = 0; // at most kMaxSnoozes per alarm

    // The reading of the tick before, so that a late tick still finds the
    // moments it passed, and a sleep of the machine is seen. Empty until the
    // first tick.
    std::optional<ClockReading> PreviousTick;
    // The alarm moment (date, hour and minute) that last triggered, in wall
    // milliseconds: a clock stepped back over it must not trigger it again.
    std::optional<std::int64_t> LastTriggeredMoment;
};

// Field of the main window `OpeningTitle`.
struct OpeningTitleFields {
    std::uint8_t RunState = 0; // 0 never started, 1 started, 2 released or stopped
};

// Field of the challenge window `GetGame`.
struct GetGameFields {
    std::uint16_t SnoozeReady = 0; // 1 a snooze may be taken, 2 one was taken and no sounding tick came since
};

// Everything the windows share about one alarm, grouped by the window that owns it.
struct AlarmState {
    AlarmFields Alarm;
    OpeningTitleFields OpeningTitle;
    GetGameFields GetGame;
};

namespace run_state {
inline constexpr std::uint8_t NeverStarted = 0;
inline constexpr std::uint8_t Started = 1;
inline constexpr std::uint8_t Released = 2;
} // namespace run_state

namespace sound_on {
inline constexpr std::uint16_t Stopped = 0;
inline constexpr std::uint16_t MaySound = 1;
inline constexpr std::uint16_t Snoozed = 2;
} // namespace sound_on

namespace snooze_ready {
inline constexpr std::uint16_t NotYet = 0;
inline constexpr std::uint16_t Ready = 1;
inline constexpr std::uint16_t Taken = 2;
} // namespace snooze_ready

inline constexpr std::uint16_t kMaxSnoozes = 5;
inline constexpr std::uint16_t kSnoozeMinutes = 3;

} // namespace mezamerun::core
