#include "core/reachable_position.h"

#include <gtest/gtest.h>

namespace mezamerun::core {
namespace {

// A 1920 × 1080 primary screen with a 40-pixel panel at the bottom, and a
// 1280 × 1024 monitor to its left.
const std::vector<ScreenArea> kTwoScreens{
    {{0, 0, 1920, 1080}, {0, 0, 1920, 1040}},
    {{-1280, 0, 1280, 1024}, {-1280, 0, 1280, 1024}},
};
const std::vector<ScreenArea> kSmallScreen{{{0, 0, 1024, 768}, {0, 0, 1024, 768}}};
const std::vector<ScreenArea> kOldMonitor{{{0, 0, 1280, 1024}, {0, 0, 1280, 1024}}};
// The main window's outer size: its 550 × 339 client area, menu bar, frame and title bar.
constexpr OuterSize kMain{552, 395};

struct ReachCase {
    const char* name;
    const std::vector<ScreenArea>* screens;
    WindowPosition stored;
    OuterSize outer;
    WindowPosition expected;
};

class ReachablePosition : public ::testing::TestWithParam<ReachCase> {};

TEST_P(ReachablePosition, KeepsATitleBarOnSomeScreenAndMovesAWindowOffEveryScreenWhollyOntoOne)
{
    const ReachCase& c = GetParam();
    EXPECT_EQ(reachablePosition(c.stored, c.outer, *c.screens), c.expected);
}

const std::vector<ScreenArea> kNoScreens;

INSTANTIATE_TEST_SUITE_P(Screens, ReachablePosition,
    ::testing::Values(
        ReachCase{"DesignPlaceOnThePrimary", &kTwoScreens, {195, 141}, kMain, {195, 141}},
        ReachCase{"NegativeOnTheLeftMonitor", &kTwoScreens, {-1000, 100}, kMain, {-1000, 100}},
        ReachCase{"AcrossBothMonitors", &kTwoScreens, {-300, 500}, kMain, {-300, 500}},
        ReachCase{"OverThePanelStillOnTheScreen", &kTwoScreens, {195, 1050}, kMain, {195, 1050}},
        ReachCase{"EnoughOfTheTitleBarToGrab", &kTwoScreens, {1860, 300}, kMain, {1860, 300}},
        ReachCase{"TooLittleOfTheTitleBarToGrab", &kTwoScreens, {1880, 300}, kMain, {1368, 300}},
        ReachCase{"UnpluggedMonitorOnTheRight", &kTwoScreens, {2500, 300}, kMain, {1368, 300}},
        ReachCase{"TitleBarAboveTheTop", &kTwoScreens, {195, -30}, kMain, {195, 0}},
        ReachCase{"BelowTheLeftMonitor", &kTwoScreens, {-1000, 1030}, kMain, {-1000, 629}},
        ReachCase{"BelowThePanelOfThePrimary", &kTwoScreens, {300, 1070}, kMain, {300, 645}},
        ReachCase{"FarBelowAndRightOfAnOldMonitor", &kOldMonitor, {3000, 2400}, kMain, {728, 629}},
        ReachCase{"SmallerResolutionSinceTheLastClose", &kSmallScreen, {1500, 900}, {545, 300}, {479, 468}},
        ReachCase{"WiderThanTheScreen", &kSmallScreen, {3000, 10}, {2000, 300}, {0, 10}},
        ReachCase{"TallerThanTheScreen", &kSmallScreen, {3000, 10}, {500, 900}, {524, 0}},
        ReachCase{"NoScreensToGoBy", &kNoScreens, {5000, -5000}, kMain, {5000, -5000}}),
    [](const auto& p) { return std::string(p.param.name); });

} // namespace
} // namespace mezamerun::core
