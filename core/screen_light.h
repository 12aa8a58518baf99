#pragma once

namespace mezamerun::core {

// Lights a screen that a screen saver or power saving has darkened, so that
// a ringing alarm's windows are seen. Asked at the trigger and at every
// ringing tick; never waits on anything outside the program.
class ScreenLight {
public:
    virtual ~ScreenLight() = default;
    virtual void lightUp() = 0;
};

} // namespace mezamerun::core
