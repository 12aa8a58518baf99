#pragma once

#include "window_system.h"

#include <memory>

namespace mezamerun::desktop {

// The X server's part of the window system: its time of now, read on a line
// of the program's own so that every wait has a deadline, and windows kept
// out of the take-focus protocol.
class X11WindowSystem final : public ui::WindowSystem {
public:
    // Null where the program does not run on X, or its server cannot be
    // reached on a second line. Made once the toolkit's own line is answered.
    static std::unique_ptr<X11WindowSystem> connectIfOnX();
    ~X11WindowSystem() override;
    X11WindowSystem(const X11WindowSystem&) = delete;
    X11WindowSystem& operator=(const X11WindowSystem&) = delete;

    void takeTimeOfNow() override;
    void refuseKeyboard(QWindow& window) override;
    void requestActivation(QWindow& window, std::uint32_t time) override;

private:
    class Line;
    explicit X11WindowSystem(std::unique_ptr<Line> line);

    std::unique_ptr<Line> line_;
};

} // namespace mezamerun::desktop
