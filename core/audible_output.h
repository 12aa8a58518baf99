#pragma once

#include "alarm_state.h"

#include <cstdint>
#include <optional>

namespace mezamerun::core {

// 100 % as the desktop's volume slider shows it; volumes are linear in it.
inline constexpr std::uint32_t kNormalVolume = 0x10000;
// The least volume an alarm rings at: half of normal.
inline constexpr std::uint32_t kLeastRingingVolume = kNormalVolume / 2;

// The mute and the volume of the output that plays the alarm.
struct OutputLevel {
    bool muted = false;
    std::uint32_t volume = kNormalVolume;

    bool operator==(const OutputLevel&) const = default;
};

// What to put back at the end of an alarm, property by property; an empty
// one leaves the property as it is.
struct LevelRestore {
    std::optional<bool> muted;
    std::optional<std::uint32_t> volume;

    bool empty() const { return !muted && !volume; }
    bool operator==(const LevelRestore&) const = default;
};

// An output muted or turned down before going to sleep would let the alarm
// ring in silence: from the trigger until the alarm ends (Release, the typed
// sentence, the end of the program), snoozes included, it must be heard.
bool outputMustBeHeard(const AlarmState& state);

// The level the alarm rings at, from the user's: unmuted, and at least
// kLeastRingingVolume; a louder volume is kept.
OutputLevel ringingLevel(const OutputLevel& user);

// Whether the user's level has to change for the alarm at all.
bool mustRaise(const OutputLevel& user);

// What to put back once the alarm is over, from the level before it, the
// level it set and the level now. A property the alarm did not change is
// left; so is one the user changed during the ring, since the user's change
// wins. Decided per property: a changed mute does not keep the volume from
// going back, nor the other way round.
LevelRestore levelToRestore(const OutputLevel& before, const OutputLevel& set, const OutputLevel& now);

// The output that plays the alarm, made heard while it rings. Told after
// every event whether it must be heard; it acts on changes only, and never
// keeps the caller waiting on a sound server or a device.
class AudibleOutput {
public:
    virtual ~AudibleOutput() = default;
    virtual void setMustBeHeard(bool mustBeHeard) = 0;
};

} // namespace mezamerun::core
