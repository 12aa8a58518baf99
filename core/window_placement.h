#pragma once

#include "effects.h"
#include "settings.h"

#include <cstdint>
#include <string_view>

namespace mezamerun::core {

enum class WindowState { Normal, Minimised, Maximised };

struct WindowPosition {
    std::int32_t left = 0;
    std::int32_t top = 0;
    bool operator==(const WindowPosition&) const = default;
};

// "Status" in the settings file: the main window's state at the last close.
namespace status_code {
inline constexpr std::int32_t NeverWritten = 0;
inline constexpr std::int32_t NormalAndActive = 1;
inline constexpr std::int32_t MinimisedOrInactive = 2;
inline constexpr std::int32_t MaximisedAndActive = 3;
} // namespace status_code

// Where each window stands while nothing is stored.
WindowPosition designPosition(Window window);

// The section a window takes its position from: its own for the challenge
// window, the main window's for the others, which open where it was.
std::string_view placementSection(Window window);

struct MainWindowPlacement {
    WindowPosition position;
    WindowState state = WindowState::Normal;
    bool operator==(const MainWindowPlacement&) const = default;
};

// The main window at its creation: with no "Status" it keeps its design
// place; otherwise it moves to the stored corner and opens in the stored state.
MainWindowPlacement placeOpeningTitle(const Settings& settings);

// The other windows at their creation; they never look at "Status".
WindowPosition placeWindow(const Settings& settings, Window window);

// What the main window's close looks at.
struct ClosingWindows {
    // As the toolkit believes it: minimised as soon as the program asked.
    WindowState openingTitleState = WindowState::Normal;
    bool openingTitleActive = false;
    WindowPosition openingTitle;
    WindowPosition getGame;
    // Whether the main window is still drawn on the screen. A window manager
    // may ignore a request to minimise (some have no minimising at all).
    bool openingTitleOnScreen = false;
    // Whether the platform can tell where windows are: a Wayland client cannot.
    bool placesKnown = true;
};

// The main window's close: positions (only in the normal state, and only
// where the platform can tell them), then the status code, last. A window
// believed minimised but still on the screen counts as normal. A refused
// write raises an Error and writes nothing after it.
void saveWindowsOnClose(Settings& settings, const ClosingWindows& windows);

} // namespace mezamerun::core
