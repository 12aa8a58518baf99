#include "core/notice_position.h"

#include <gtest/gtest.h>

namespace mezamerun::core {
namespace {

using Rect = ScreenArea::Rect;

// A 1920 × 1080 screen with a 40-pixel panel at the bottom; a 1024 × 768
// one; a 1280 × 1024 monitor left of the primary.
constexpr Rect kWide{0, 0, 1920, 1040};
constexpr Rect kSmall{0, 0, 1024, 768};
constexpr Rect kLeftMonitor{-1280, 0, 1280, 1024};
constexpr OuterSize kNotice{420, 140};
// The main window, left in the wide screen's bottom right corner; the
// challenge window in its top right corner.
constexpr Rect kMainBottomRight{1368, 645, 552, 395};
constexpr Rect kChallengeTopRight{1360, 0, 560, 300};
// A challenge window taller than half the small screen and nearly as wide:
// every corner overlaps it, the left ones least.
constexpr Rect kChallengeAcross{100, 84, 900, 600};

struct PlaceCase {
    const char* name;
    NoticeSurroundings around;
    OuterSize notice;
    WindowPosition expected;
};

class NoticePosition : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(NoticePosition, TakesTheCornerClearestOfTheProgramsWindowsAndNeverCoversWhatTheUserMustReach)
{
    const PlaceCase& c = GetParam();
    const WindowPosition at = noticePosition(c.notice, c.around);
    EXPECT_EQ(at, c.expected) << at.left << ", " << at.top;
}

INSTANTIATE_TEST_SUITE_P(
    Screens, NoticePosition,
    ::testing::Values(
        PlaceCase{"NothingAroundBottomRight", {kWide, {}, {}}, kNotice, {1484, 884}},
        PlaceCase{"MainWindowInTheBottomRightTopRight", {kWide, {kMainBottomRight}, {}}, kNotice, {1484, 16}},
        PlaceCase{"BothRightCornersTakenBottomLeft",
                  {kWide, {kMainBottomRight, kChallengeTopRight}, {}}, kNotice, {16, 884}},
        PlaceCase{"EveryCornerOverlapsTheLeastFirstInOrder", {kSmall, {kChallengeAcross}, {}}, kNotice, {16, 612}},
        // The release button in the bottom left, the input box in the top
        // left: a right corner, though it overlaps the window more.
        PlaceCase{"NeverOverTheControlsThoughItOverlapsMore",
                  {kSmall, {kChallengeAcross}, {{200, 640, 209, 81}, {150, 100, 400, 40}}}, kNotice, {588, 612}},
        // Controls along the top and the bottom: no corner is clear of them,
        // the place between them nearest the bottom right is.
        PlaceCase{"EveryCornerOverTheControlsLeavesTheCorners",
                  {{0, 0, 800, 600}, {{0, 0, 800, 600}}, {{0, 0, 800, 150}, {0, 450, 800, 150}}}, kNotice, {364, 310}},
        PlaceCase{"NoPlaceAvoidsTheControlsTheLeastOverlappingCorner",
                  {kSmall, {kChallengeAcross}, {{0, 0, 1024, 768}}}, kNotice, {16, 612}},
        PlaceCase{"LargerThanTheScreenTopLeftOnIt", {kWide, {}, {}}, OuterSize{2000, 1200}, {0, 0}},
        PlaceCase{"AScreenLeftOfThePrimary", {kLeftMonitor, {}, {}}, kNotice, {-436, 868}}),
    [](const ::testing::TestParamInfo<PlaceCase>& param) { return std::string(param.param.name); });

} // namespace
} // namespace mezamerun::core
