#pragma once

#include "core/alarm_notice.h"
#include "core/audible_output.h"
#include "core/keep_awake.h"
#include "core/screen_light.h"
#include "core/wake_timer.h"
#include "core/sentence_draw.h"
#include "core/sound_service.h"
#include "core/wall_clock.h"

#include <string>
#include <vector>

namespace mezamerun::test {

// Remembers every sound it was asked to play.
class RecordingSound : public core::SoundService {
public:
    void playAsync(std::string_view name) override { plays.emplace_back(name); }
    std::vector<std::string> plays;
};

// Remembers each change of whether the machine must stay awake, and hands
// every call on to a real one when the test gives it one.
class RecordingKeepAwake : public core::KeepAwake {
public:
    void setArmed(bool armed) override
    {
        if (changes.empty() ? armed : changes.back() != armed)
            changes.push_back(armed);
        if (forwardTo)
            forwardTo->setArmed(armed);
    }
    void setLidLocked(bool locked) override
    {
        if (lidChanges.empty() ? locked : lidChanges.back() != locked)
            lidChanges.push_back(locked);
        if (forwardTo)
            forwardTo->setLidLocked(locked);
    }
    std::vector<bool> changes;
    std::vector<bool> lidChanges;
    core::KeepAwake* forwardTo = nullptr;
};

// Remembers each wake-up moment it is given, when it changes.
class RecordingWakeTimer : public core::WakeTimer {
public:
    void scheduleWakeup(const std::optional<core::LocalDateTime>& moment) override
    {
        if (moments.empty() || moments.back() != moment)
            moments.push_back(moment);
    }
    std::vector<std::optional<core::LocalDateTime>> moments;
};

// Remembers each change of what the desktop's notification should show.
class RecordingNotification : public core::AlarmNotification {
public:
    void show(const std::optional<core::AlarmNotice>& notice) override
    {
        if (shown.empty() ? notice.has_value() : shown.back() != notice)
            shown.push_back(notice);
    }
    std::vector<std::optional<core::AlarmNotice>> shown;
};

// Counts the times the screen was asked to light up.
class CountingScreenLight : public core::ScreenLight {
public:
    void lightUp() override { ++lightings; }
    int lightings = 0;
};

// Remembers each change of whether the alarm's output must be heard, and
// how many sounds had been played by then.
class RecordingOutput : public core::AudibleOutput {
public:
    explicit RecordingOutput(const RecordingSound& sound) : sound_(sound) {}
    void setMustBeHeard(bool mustBeHeard) override
    {
        if (changes.empty() ? !mustBeHeard : changes.back() == mustBeHeard)
            return;
        changes.push_back(mustBeHeard);
        playsAtChanges.push_back(sound_.plays.size());
    }
    std::vector<bool> changes;
    std::vector<std::size_t> playsAtChanges;

private:
    const RecordingSound& sound_;
};

// A clock that stands where the test puts it. Its UTC and steady clocks
// follow the local reading, less the zone's offset and the time slept, so
// that moving the local reading alone is time passing on a machine awake.
class SettableClock : public core::WallClock {
public:
    core::ClockReading now() override
    {
        const std::int64_t utc = core::wallMilliseconds(reading) - zoneOffsetMs;
        return {reading, utc, utc - sleptMs};
    }
    core::LocalDateTime reading{2026, 12, 17, 6, 0, 0, 0};
    std::int64_t zoneOffsetMs = 0; // the local time less UTC
    std::int64_t sleptMs = 0;      // wall time the steady clock did not see
};

// Hands out the given values in turn, starting over at the end (0 when given none).
class ScriptedRandom : public core::RandomSource {
public:
    void reseed() override { ++reseeds; }
    std::int32_t below(std::int32_t bound) override
    {
        const std::int32_t value = values.empty() ? 0 : values[draws % values.size()];
        ++draws;
        return value % bound;
    }
    std::vector<std::int32_t> values;
    std::size_t draws = 0;
    int reseeds = 0;
};

} // namespace mezamerun::test
