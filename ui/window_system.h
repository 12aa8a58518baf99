#pragma once

#include <cstdint>

class QWindow;

namespace mezamerun::ui {

// What the windows ask of the window system beyond what the toolkit asks.
// Where the program runs on one that needs nothing more, there is none.
class WindowSystem {
public:
    virtual ~WindowSystem() = default;

    // The toolkit shows, raises and activates its next windows with the
    // window system's time of now, not the time it saw last.
    virtual void takeTimeOfNow() = 0;

    // The window is never offered the keyboard, whatever the toolkit set.
    // Called after the window exists and before it is first shown.
    virtual void refuseKeyboard(QWindow& window) = 0;

    // Asks the desktop to activate the window because of a user's action at
    // `time`, a time of the window system's that a desktop handed over.
    virtual void requestActivation(QWindow& window, std::uint32_t time) = 0;
};

} // namespace mezamerun::ui
