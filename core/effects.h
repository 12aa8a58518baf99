#pragma once

#include "colors.h"

#include <iosfwd>
#include <string>
#include <vector>

namespace mezamerun::core {

// The five windows, by their program-wide names.
enum class Window { OpeningTitle, Alarm, Aboutme, GetGame, HelpForm };

// The controls whose text an event sets: Edit1 and Edit2 of the main window,
// Panel1 of the alarm time dialog, Write1 of the challenge window.
enum class Control { None, Edit1, Edit2, Panel1, Write1 };

enum class Action {
    Show,      // make visible and bring to the front; a minimised window stays so
    ShowForAlarm, // Show, by the alarm: the window must reach the user even where the desktop withholds the focus
    Restore,   // a visible window that was minimised comes back; a hidden one is left alone
    Hide,
    SetNormal, // window state normal
    Minimise,  // window state minimised
    Repaint,   // invalidate and paint at once
    ShowTime,  // Panel1 shows the tick's time in the locale's long time format
    SetColor,  // background colour
    PlaySound, // play the named sound asynchronously, cutting off the one playing
    LightScreen, // wake a screen that a screen saver or power saving has darkened
    SetText,
};

// One window operation that an event asks for. The windows apply a list of
// them in order; the core never touches a window itself.
struct Effect {
    Action action;
    Window window = Window::OpeningTitle;
    Control control = Control::None;
    std::string text{};
    TColor color = 0;

    bool operator==(const Effect&) const = default;
};

using Effects = std::vector<Effect>;

inline constexpr const char* kAlarmSound = "Beep1";

namespace fx {
Effect show(Window w);
Effect showForAlarm(Window w);
Effect restore(Window w);
Effect hide(Window w);
Effect setNormal(Window w);
Effect minimise(Window w);
Effect repaint(Window w);
Effect showTime();
Effect setColor(Window w, TColor color);
Effect playSound(std::string name);
Effect lightScreen();
Effect setText(Window w, Control c, std::string text);
} // namespace fx

std::ostream& operator<<(std::ostream& out, const Effect& effect);

} // namespace mezamerun::core
