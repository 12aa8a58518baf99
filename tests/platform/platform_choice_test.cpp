/*
 * Table-driven checks of two functions that take the Wayland display, the X display and the Qt
 * platform choice as C strings that may be null. chosenQtPlatform is expected to return "xcb" only
 * when both displays are non-empty and no platform was chosen (null or empty); in every other row
 * it returns nothing, leaving the choice to Qt. displayKindTried is expected to name the display a
 * failed start needed. It gives Wayland for a choice beginning with "wayland", X11 for "xcb" and
 * UserChoice for any other named platform. With no choice, it gives Wayland when only a Wayland
 * display is set, X11 when only an X display is set, and None when neither is.
 */
#include "platform/platform_choice.h"

#include <gtest/gtest.h>

namespace mezamerun::platform {
namespace {

struct Environment {
    const char* name;
    const char* waylandDisplay;
    const char* display;
    const char* qtQpaPlatform;
    // std::nullopt expects no platform to be forced, as against a forced name such as "xcb".
    std::optional<std::string> chosen;
};

class ChosenQtPlatform : public ::testing::TestWithParam<Environment> {};

TEST_P(ChosenQtPlatform, RunsOnXcbThroughXWaylandUnlessTheUserChose)
{
    const Environment& e = GetParam();
    EXPECT_EQ(chosenQtPlatform(e.waylandDisplay, e.display, e.qtQpaPlatform), e.chosen);
}

// The lambda at the end makes each row's name the test's name, so the names must be unique and
// made only of letters, digits and underscores.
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

struct Failed {
    const char* name;
    const char* waylandDisplay;
    const char* display;
    const char* qtQpaPlatform;
    DisplayKind tried;
};

class DisplayKindTried : public ::testing::TestWithParam<Failed> {};

TEST_P(DisplayKindTried, NamesWhatTheUserLacks)
{
    const Failed& f = GetParam();
    EXPECT_EQ(displayKindTried(f.waylandDisplay, f.display, f.qtQpaPlatform), f.tried);
}

// "wayland;xcb" counts as Wayland by its first entry even though no Wayland display is set, and
// "wayland:nodecorations" counts by the part before the colon.
INSTANTIATE_TEST_SUITE_P(Desktops, DisplayKindTried,
    ::testing::Values(
        Failed{"WaylandWithoutXWayland", "wayland-0", nullptr, nullptr, DisplayKind::Wayland},
        Failed{"WaylandChosenByTheUser", "wayland-0", ":0", "wayland", DisplayKind::Wayland},
        Failed{"WaylandEglChosen", "wayland-0", nullptr, "wayland-egl", DisplayKind::Wayland},
        Failed{"WaylandFirstOfAList", nullptr, ":0", "wayland;xcb", DisplayKind::Wayland},
        Failed{"WaylandWithOptions", "wayland-0", nullptr, "wayland:nodecorations", DisplayKind::Wayland},
        Failed{"XWaylandThatTheProgramChose", "wayland-0", ":0", "xcb", DisplayKind::X11},
        Failed{"AnXServerGone", nullptr, ":0", nullptr, DisplayKind::X11},
        Failed{"XcbChosenWithoutX", "wayland-0", nullptr, "xcb", DisplayKind::X11},
        Failed{"NoDesktopAtAll", nullptr, nullptr, nullptr, DisplayKind::None},
        Failed{"EmptyValuesAreNoDesktop", "", "", "", DisplayKind::None},
        Failed{"AnotherPlatformChosen", nullptr, ":0", "eglfs", DisplayKind::UserChoice}),
    [](const auto& p) { return std::string(p.param.name); });

} // namespace
} // namespace mezamerun::platform
