#pragma once

#include <optional>
#include <string>

namespace mezamerun::platform {

// The Qt platform to run on when the user has not chosen one. On a Wayland
// desktop that also offers X11 through XWayland, Qt would pick Wayland,
// where a program may neither place its windows nor raise one: the stored
// window places and the challenge window coming to the front would be lost.
// So there the program runs on xcb. Each argument is an environment
// variable's value, null when it is not set.
std::optional<std::string> chosenQtPlatform(const char* waylandDisplay, const char* display,
                                            const char* qtQpaPlatform);

// The kind of display Qt was to open, as the environment tells, for telling
// the user what is missing when it could open none.
enum class DisplayKind {
    Wayland,     // a Wayland desktop with no X11 beside it, or Wayland chosen
    X11,         // an X server that did not answer
    None,        // no desktop at all: neither DISPLAY nor WAYLAND_DISPLAY
    UserChoice,  // another platform the user named in QT_QPA_PLATFORM
};

// Same arguments as chosenQtPlatform, read after the program's own choice
// was put in the environment.
DisplayKind displayKindTried(const char* waylandDisplay, const char* display, const char* qtQpaPlatform);

} // namespace mezamerun::platform
