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

struct ReachCase {
    const char* name;
    const std::vector<ScreenArea>* screens;
    WindowPosition stored;
    std::int32_t width;
    WindowPosition expected;
};

class ReachablePosition : public ::testing::TestWithParam<ReachCase> {};

TEST_P(ReachablePosition, KeepsATitleBarOnSomeScreenAndMovesOneOffEveryScreen)
{
    const ReachCase& c = GetParam();
    EXPECT_EQ(reachablePosition(c.stored, c.width, *c.screens), c.expected);
}

const std::vector<ScreenArea> kNoScreens;

INSTANTIATE_TEST_SUITE_P(Screens, ReachablePosition,
    ::testing::Values(
        ReachCase{"DesignPlaceOnThePrimary", &kTwoScreens, {195, 141}, 550, {195, 141}},
        ReachCase{"NegativeOnTheLeftMonitor", &kTwoScreens, {-1000, 100}, 550, {-1000, 100}},
        ReachCase{"AcrossBothMonitors", &kTwoScreens, {-300, 500}, 550, {-300, 500}},
        ReachCase{"OverThePanelStillOnTheScreen", &kTwoScreens, {195, 1050}, 550, {195, 1050}},
        ReachCase{"EnoughOfTheTitleBarToGrab", &kTwoScreens, {1860, 300}, 550, {1860, 300}},
        ReachCase{"TooLittleOfTheTitleBarToGrab", &kTwoScreens, {1880, 300}, 550, {1370, 300}},
        ReachCase{"UnpluggedMonitorOnTheRight", &kTwoScreens, {2500, 300}, 550, {1370, 300}},
        ReachCase{"TitleBarAboveTheTop", &kTwoScreens, {195, -30}, 550, {195, 0}},
        ReachCase{"BelowTheLeftMonitor", &kTwoScreens, {-1000, 1030}, 550, {-1000, 1000}},
        ReachCase{"BelowThePanelOfThePrimary", &kTwoScreens, {300, 1070}, 550, {300, 1016}},
        ReachCase{"SmallerResolutionSinceTheLastClose", &kSmallScreen, {1500, 900}, 545, {479, 744}},
        ReachCase{"WiderThanTheScreen", &kSmallScreen, {3000, 10}, 2000, {0, 10}},
        ReachCase{"NoScreensToGoBy", &kNoScreens, {5000, -5000}, 550, {5000, -5000}}),
    [](const auto& p) { return std::string(p.param.name); });

} // namespace
} // namespace mezamerun::core
