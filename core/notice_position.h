#pragma once

#include "reachable_position.h"

#include <cstdint>
#include <vector>

namespace mezamerun::core {

// The room kept between the notice and the edge of its screen.
inline constexpr std::int32_t kNoticeMargin = 16;

// What the notice finds on the screen it goes to, in desktop pixels.
struct NoticeSurroundings {
    ScreenArea::Rect available; // the part of the screen left to windows
    // The program's windows shown there, frames included.
    std::vector<ScreenArea::Rect> windows;
    // What the user must reach in them: the release button, the input box.
    std::vector<ScreenArea::Rect> controls;
};

// Where the notice of the given outer size stands: in a corner of the
// available area (bottom right first, where desktops put their own notices,
// then top right, bottom left, top left) that none of the program's windows
// covers; if every corner overlaps one, the corner that overlaps least.
// It never covers a control the user must reach while any place on the
// screen avoids them, leaving the corners only then. Wholly on the screen
// as far as it fits; a notice larger than the area keeps its top left on it.
WindowPosition noticePosition(OuterSize notice, const NoticeSurroundings& around);

} // namespace mezamerun::core
