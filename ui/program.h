#pragma once

#include "core/alarm_notice.h"
#include "core/alarm_state.h"
#include "core/audible_output.h"
#include "core/keep_awake.h"
#include "core/profile_service.h"
#include "core/screen_light.h"
#include "core/sentence_draw.h"
#include "core/sound_service.h"
#include "core/wake_timer.h"
#include "core/wall_clock.h"
#include "window_system.h"

#include <QCoreApplication>

#include <functional>

namespace mezamerun::ui {

class TOpeningTitle;
class TAlarm;
class TAboutme;
class TGetGame;
class THelpForm;

// What the windows need from the world outside them. Tests hand in fakes.
struct Services {
    core::SoundService& sound;
    core::WallClock& clock;
    core::RandomSource& random;
    core::ProfileService& profile;
    core::KeepAwake& keepAwake;
    core::AudibleOutput& output;
    core::WakeTimer& wakeTimer;
    core::ScreenLight& screen;
    core::AlarmNotification& notification;
};

// The one program: its services, the alarm the windows share, and the five
// windows by their program-wide names. Each name is set once, before that
// window's creation handler runs, and never changes.
struct Program {
    explicit Program(Services s) : services(s) {}

    Services services;
    core::AlarmState alarm;

    // Ends the program: the event loop stops. Not quit(), which asks every
    // window to close first, and a ringing challenge window refuses.
    std::function<void()> endProgram = [] { QCoreApplication::exit(0); };

    // What the window system gives beyond the toolkit; none where it needs nothing more.
    WindowSystem* windowSystem = nullptr;

    TOpeningTitle* OpeningTitle = nullptr;
    TAlarm* Alarm = nullptr;
    TAboutme* Aboutme = nullptr;
    TGetGame* GetGame = nullptr;
    THelpForm* HelpForm = nullptr;
};

} // namespace mezamerun::ui
