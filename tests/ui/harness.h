#pragma once

#include "fakes.h"
#include "platform/ini_file_profile.h"
#include "shell/window_set.h"
#include "support/temp_dir.h"

#include <QTimer>

#include <optional>

namespace mezamerun::test {

// The real settings file in a fresh directory, counting the writes and
// refusing every one after `writesAllowed`.
class CountingProfile : public core::ProfileService {
public:
    explicit CountingProfile(const std::filesystem::path& dir) : real_(dir) {}
    std::string readString(std::string_view f, std::string_view s, std::string_view k) override
    {
        return real_.readString(f, s, k);
    }
    bool writeString(std::string_view f, std::string_view s, std::string_view k, std::string_view v) override
    {
        ++writes;
        return writes <= writesAllowed && real_.writeString(f, s, k, v);
    }
    int writes = 0;
    int writesAllowed = 1000;

private:
    platform::IniFileProfile real_;
};

// The whole program started the way main() starts it, with the clock, the
// sound and the settings directory in the test's hands. The timer is stopped:
// the test ticks by hand.
struct Harness {
    // A sound service of the test's own replaces the recording one.
    explicit Harness(std::optional<std::string> settingsFile = std::nullopt,
                     core::SoundService* soundService = nullptr)
        : program({soundService ? *soundService : sound, clock, random, profile, keepAwake, output, wakeTimer, screen,
                   notification})
    {
        if (settingsFile)
            writeFile(iniPath(), *settingsFile);
        // No event loop runs in most tests: ending the program is only counted.
        program.endProgram = [this] { ++programEnds; };
        windows = app::createWindowSet(program);
        program.Alarm->Timer1->stop();
        app::showMainWindow(*windows.OpeningTitle);
    }

    std::filesystem::path iniPath() const { return dir.path() / "Mezamerun.ini"; }

    void tickAt(int hour, int minute, int second, int millisecond)
    {
        clock.reading = {2026, 12, 17, hour, minute, second, millisecond};
        program.Alarm->Timer1Timer();
        program.Alarm->Timer1->stop();
    }

    TempDir dir;
    RecordingSound sound;
    SettableClock clock;
    ScriptedRandom random;
    CountingProfile profile{dir.path()};
    RecordingKeepAwake keepAwake;
    RecordingOutput output{sound};
    RecordingWakeTimer wakeTimer;
    CountingScreenLight screen;
    RecordingNotification notification;
    ui::Program program;
    app::WindowSet windows;
    int programEnds = 0;
};

} // namespace mezamerun::test
