#include "platform/platform_choice.h"

#include <gtest/gtest.h>

namespace mezamerun::platform {
namespace {

struct Environment {
    const char* name;
    const char* waylandDisplay;
    const char* display;
    const char* qtQpaPlatform;
    std::optional<std::string> chosen;
};

class ChosenQtPlatform : public ::testing::TestWithParam<Environment> {};

TEST_P(ChosenQtPlatform, RunsOnXcbThroughXWaylandUnlessTheUserChose)
{
    const Environment& e = GetParam();
    EXPECT_EQ(chosenQtPlatform(e.waylandDisplay, e.display, e.qtQpaPlatform), e.chosen);
}

INSTANTIATE_TEST_SUITE_P(Desktops, ChosenQtPlatform,
    ::testing::Values(
        Environment{"WaylandWithXWayland", "wayland-0", ":0", nullptr, "xcb"},
        Environment{"TheUserChoseWayland", "wayland-0", ":0", "wayland", std::nullopt},
        Environment{"TheUserChoseOffscreen", "wayland-0", ":0", "offscreen", std::nullopt},
        Environment{"AnEmptyChoiceIsNoChoice", "wayland-0", ":0", "", "xcb"},
        Environment{"WaylandWithoutXWayland", "wayland-0", nullptr, nullptr, std::nullopt},
        Environment{"WaylandWithAnEmptyDisplay", "wayland-0", "", nullptr, std::nullopt},
        Environment{"X11Only", nullptr, ":0", nullptr, std::nullopt},
        Environment{"NoDisplayAtAll", nullptr, nullptr, nullptr, std::nullopt}),
    [](const auto& p) { return std::string(p.param.name); });

} // namespace
} // namespace mezamerun::platform
