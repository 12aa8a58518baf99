#pragma once

#include "window_placement.h"

#include <cstdint>
#include <vector>

namespace mezamerun::core {

// A screen of the desktop, in desktop pixels: where windows may stand, and
// the part of it left to windows by panels and docks.
struct ScreenArea {
    struct Rect {
        std::int32_t left = 0;
        std::int32_t top = 0;
        std::int32_t width = 0;
        std::int32_t height = 0;
    };
    Rect whole;
    Rect available;
};

// The height of a title bar that every desktop gives at least, and the width
// of it the user needs to take hold of it.
inline constexpr std::int32_t kTitleBarHeight = 24;
inline constexpr std::int32_t kGripWidth = 48;

// A window's outer size, its frame and title bar included.
struct OuterSize {
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// Where a window of the given outer size may open with its stored corner.
// A title bar the user can take hold of on some screen (a monitor left of the
// primary one, with negative positions, included) keeps the corner exactly
// as stored. One outside every screen (a monitor unplugged since, a smaller
// resolution) moves the whole window into the nearest screen's free area, as
// far as it fits and as little as it takes, so the window is there to read
// and use: for a typing alarm the challenge window, with its sentence, is
// the only way to stop it. Without screens to go by, the stored corner stands.
WindowPosition reachablePosition(WindowPosition stored, OuterSize outer, const std::vector<ScreenArea>& screens);

} // namespace mezamerun::core
