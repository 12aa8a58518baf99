#include "notice_position.h"

#include <algorithm>
#include <limits>
#include <tuple>

namespace mezamerun::core {
namespace {

using Rect = ScreenArea::Rect;

std::int64_t overlap(const Rect& a, const Rect& b)
{
    const std::int64_t width = std::min<std::int64_t>(std::int64_t{a.left} + a.width, std::int64_t{b.left} + b.width)
                               - std::max(a.left, b.left);
    const std::int64_t height = std::min<std::int64_t>(std::int64_t{a.top} + a.height, std::int64_t{b.top} + b.height)
                                - std::max(a.top, b.top);
    return width > 0 && height > 0 ? width * height : 0;
}

std::int64_t overlap(const Rect& notice, const std::vector<Rect>& others)
{
    std::int64_t total = 0;
    for (const Rect& other : others)
        total += overlap(notice, other);
    return total;
}

// Into [start, start + room - size]; a size larger than the room keeps the start.
std::int32_t within(std::int64_t at, std::int32_t start, std::int32_t room, std::int32_t size)
{
    const std::int64_t last = std::int64_t{start} + room - size;
    return static_cast<std::int32_t>(std::max<std::int64_t>(start, std::min(at, last)));
}

// Where a free place may begin along one axis: the area's edges, with and
// without the margin, and each side of each window and control. A place
// that covers no control, if there is one, can slide towards the area's
// start until it meets one of these.
std::vector<std::int64_t> stops(std::int32_t start, std::int32_t room, std::int32_t size,
                                const std::vector<std::pair<std::int32_t, std::int32_t>>& spans)
{
    const std::int64_t end = std::int64_t{start} + room;
    std::vector<std::int64_t> at{start, std::int64_t{start} + kNoticeMargin, end - size, end - size - kNoticeMargin};
    for (const auto& [from, length] : spans) {
        const std::int64_t to = std::int64_t{from} + length;
        at.insert(at.end(), {to, to + kNoticeMargin, std::int64_t{from} - size, std::int64_t{from} - size - kNoticeMargin});
    }
    return at;
}

} // namespace

WindowPosition noticePosition(OuterSize notice, const NoticeSurroundings& around)
{
    const Rect& area = around.available;
    const auto x = [&](std::int64_t at) { return within(at, area.left, area.width, notice.width); };
    const auto y = [&](std::int64_t at) { return within(at, area.top, area.height, notice.height); };
    const std::int64_t right = std::int64_t{area.left} + area.width - notice.width - kNoticeMargin;
    const std::int64_t bottom = std::int64_t{area.top} + area.height - notice.height - kNoticeMargin;
    const std::int64_t left = std::int64_t{area.left} + kNoticeMargin;
    const std::int64_t top = std::int64_t{area.top} + kNoticeMargin;
    const WindowPosition corners[] = {{x(right), y(bottom)}, {x(right), y(top)}, {x(left), y(bottom)}, {x(left), y(top)}};

    // Best first: covering no control, in a corner, overlapping the windows
    // least, in the order of the corners (elsewhere, nearest the first).
    using Score = std::tuple<bool, bool, std::int64_t, std::int64_t>;
    const auto score = [&](WindowPosition at, bool corner, std::int64_t rank) {
        const Rect place{at.left, at.top, notice.width, notice.height};
        return Score{overlap(place, around.controls) > 0, !corner, overlap(place, around.windows), rank};
    };
    WindowPosition best = corners[0];
    Score bestScore{true, true, std::numeric_limits<std::int64_t>::max(), 0};
    const auto consider = [&](WindowPosition at, bool corner, std::int64_t rank) {
        const Score scored = score(at, corner, rank);
        if (scored < bestScore) {
            bestScore = scored;
            best = at;
        }
    };
    for (std::int64_t rank = 0; rank < 4; ++rank)
        consider(corners[rank], true, rank);
    if (!std::get<0>(bestScore))
        return best;

    std::vector<std::pair<std::int32_t, std::int32_t>> across;
    std::vector<std::pair<std::int32_t, std::int32_t>> down;
    for (const std::vector<Rect>* rects : {&around.windows, &around.controls}) {
        for (const Rect& rect : *rects) {
            across.emplace_back(rect.left, rect.width);
            down.emplace_back(rect.top, rect.height);
        }
    }
    for (const std::int64_t atX : stops(area.left, area.width, notice.width, across)) {
        for (const std::int64_t atY : stops(area.top, area.height, notice.height, down)) {
            const WindowPosition at{x(atX), y(atY)};
            const std::int64_t dx = at.left - corners[0].left;
            const std::int64_t dy = at.top - corners[0].top;
            consider(at, false, dx * dx + dy * dy);
        }
    }
    return best;
}

} // namespace mezamerun::core
