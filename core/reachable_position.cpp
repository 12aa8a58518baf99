#include "reachable_position.h"

#include <algorithm>
#include <limits>

namespace mezamerun::core {
namespace {

using Rect = ScreenArea::Rect;

std::int64_t right(const Rect& r) { return std::int64_t{r.left} + r.width; }
std::int64_t bottom(const Rect& r) { return std::int64_t{r.top} + r.height; }

std::int64_t overlap(std::int64_t aStart, std::int64_t aEnd, std::int64_t bStart, std::int64_t bEnd)
{
    return std::max<std::int64_t>(0, std::min(aEnd, bEnd) - std::max(aStart, bStart));
}

bool titleBarReachable(const Rect& titleBar, const Rect& screen)
{
    const std::int64_t wide = overlap(titleBar.left, right(titleBar), screen.left, right(screen));
    const std::int64_t high = overlap(titleBar.top, bottom(titleBar), screen.top, bottom(screen));
    return wide >= std::min<std::int64_t>(kGripWidth, titleBar.width) && high >= titleBar.height;
}

// How far a rectangle stands from another, by the gap along each axis.
std::int64_t distance(const Rect& a, const Rect& b)
{
    const std::int64_t dx = std::max<std::int64_t>({0, b.left - right(a), a.left - right(b)});
    const std::int64_t dy = std::max<std::int64_t>({0, b.top - bottom(a), a.top - bottom(b)});
    return dx * dx + dy * dy;
}

std::int32_t clampInto(std::int64_t value, std::int64_t low, std::int64_t high)
{
    return static_cast<std::int32_t>(std::clamp(value, low, std::max(low, high)));
}

} // namespace

WindowPosition reachablePosition(WindowPosition stored, OuterSize outer, const std::vector<ScreenArea>& screens)
{
    const Rect titleBar{stored.left, stored.top, std::max(outer.width, 1), kTitleBarHeight};
    if (screens.empty()
        || std::any_of(screens.begin(), screens.end(),
                       [&](const ScreenArea& s) { return titleBarReachable(titleBar, s.whole); }))
        return stored;

    const ScreenArea* nearest = &screens.front();
    std::int64_t nearestDistance = std::numeric_limits<std::int64_t>::max();
    for (const ScreenArea& screen : screens) {
        const std::int64_t d = distance(titleBar, screen.whole);
        if (d < nearestDistance) {
            nearestDistance = d;
            nearest = &screen;
        }
    }
    const Rect& area = nearest->available;
    const std::int32_t height = std::max(outer.height, kTitleBarHeight);
    return {clampInto(stored.left, area.left, right(area) - titleBar.width),
            clampInto(stored.top, area.top, bottom(area) - height)};
}

} // namespace mezamerun::core
