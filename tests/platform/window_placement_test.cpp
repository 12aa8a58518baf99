/*
 * Tests window placement through Settings over a real IniFileProfile in a temporary directory, so
 * every expectation is checked against the file itself. On reading, the stored Status decides
 * whether the main window uses its stored Top and Left and which state it opens in. Alarm, Aboutme
 * and HelpForm open at the main window's stored corner, GetGame reads its own section, and any
 * missing key keeps the design value. On closing, saveWindowsOnClose writes Status last and skips
 * positions it cannot trust. RefusingAfter wraps the profile so a write can fail partway through a
 * close.
 */
#include "core/errors.h"
#include "core/settings_keys.h"
#include "core/window_placement.h"
#include "platform/ini_file_profile.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace mezamerun::core {
namespace {

using test::readFile;
using test::TempDir;
using test::writeFile;

// The real settings file, refusing every write after the first `allowed` ones.
class RefusingAfter : public ProfileService {
public:
    RefusingAfter(ProfileService& real, int allowed) : real_(real), allowed_(allowed) {}
    std::string readString(std::string_view f, std::string_view s, std::string_view k) override
    {
        return real_.readString(f, s, k);
    }
    bool writeString(std::string_view f, std::string_view s, std::string_view k, std::string_view v) override
    {
        // The counter drops on every call. With allowed 2, the first two calls pass (2>0, 1>0) and
        // the third fails on 0>0, and && then skips the real write entirely.
        return allowed_-- > 0 && real_.writeString(f, s, k, v);
    }

private:
    // Held by reference, so the wrapped profile must outlive this object.
    ProfileService& real_;
    int allowed_;
};

class SettingsFile : public ::testing::Test {
protected:
    void givenFile(const std::string& content) { writeFile(dir.path() / "Mezamerun.ini", content); }
    std::string fileContent() const { return readFile(dir.path() / "Mezamerun.ini"); }

    TempDir dir;
    platform::IniFileProfile profile{dir.path()};
    // Built after profile, which it is handed, because members are constructed in declaration
    // order.
    Settings settings{profile, std::string(kSettingsFileName)};
};

TEST_F(SettingsFile, WithoutAFileEveryWindowStandsAtItsDesignPlace)
{
    // A position is {Left, Top}: the design place (195, 141) is stored as Left=195 and Top=141, as
    // the close tests show.
    EXPECT_EQ(placeOpeningTitle(settings), (MainWindowPlacement{{195, 141}, WindowState::Normal}));
    EXPECT_EQ(placeWindow(settings, Window::Alarm), (WindowPosition{265, 202}));
    EXPECT_EQ(placeWindow(settings, Window::Aboutme), (WindowPosition{314, 198}));
    EXPECT_EQ(placeWindow(settings, Window::GetGame), (WindowPosition{185, 225}));
    EXPECT_EQ(placeWindow(settings, Window::HelpForm), (WindowPosition{205, 108}));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "Mezamerun.ini"));
}

struct StatusCase {
    const char* status;
    MainWindowPlacement expected;
};

class StoredStatus : public SettingsFile, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(StoredStatus, PlacesTheMainWindowAndSetsItsState)
{
    // Top and Left are far off screen in every row, so any row that uses them shows it; the reader
    // does not pull them back.
    givenFile(std::string("[OpeningTitle]\nTop=-40\nLeft=3000\nStatus=") + GetParam().status + "\n");
    EXPECT_EQ(placeOpeningTitle(settings), GetParam().expected) << "Status=" << GetParam().status;
}

// Status 0 or an unparsable value ignores the stored place. Statuses 1, 7 and -1 use it in the
// normal state, 2 minimises, 3 maximises, and "0x3" is read as hexadecimal 3.
INSTANTIATE_TEST_SUITE_P(Codes, StoredStatus,
    ::testing::Values(StatusCase{"0", {{195, 141}, WindowState::Normal}},
                      StatusCase{"nonsense", {{195, 141}, WindowState::Normal}},
                      StatusCase{"1", {{3000, -40}, WindowState::Normal}},
                      StatusCase{"2", {{3000, -40}, WindowState::Minimised}},
                      StatusCase{"3", {{3000, -40}, WindowState::Maximised}},
                      StatusCase{"0x3", {{3000, -40}, WindowState::Maximised}},
                      StatusCase{"7", {{3000, -40}, WindowState::Normal}},
                      StatusCase{"-1", {{3000, -40}, WindowState::Normal}}));

TEST_F(SettingsFile, AMissingKeyKeepsThatEdgeOfTheDesign)
{
    givenFile("[OpeningTitle]\nStatus=1\nTop=50\n");
    // Only Top is stored, so Top 50 replaces the design top while Left stays 195. Alarm takes the
    // same Top and keeps its own design Left of 265.
    EXPECT_EQ(placeOpeningTitle(settings), (MainWindowPlacement{{195, 50}, WindowState::Normal}));
    EXPECT_EQ(placeWindow(settings, Window::Alarm), (WindowPosition{265, 50}));
}

TEST_F(SettingsFile, OtherWindowsOpenAtTheMainWindowsCornerWhateverTheStatus)
{
    givenFile("[OpeningTitle]\nStatus=0\nTop=10\nLeft=20\n[GetGame]\nTop=400\nLeft=500\n");
    EXPECT_EQ(placeOpeningTitle(settings).position, (WindowPosition{195, 141}));
    // Status=0 puts the main window at its design place, yet the other windows still use its
    // stored Left 20 and Top 10.
    EXPECT_EQ(placeWindow(settings, Window::Alarm), (WindowPosition{20, 10}));
    EXPECT_EQ(placeWindow(settings, Window::Aboutme), (WindowPosition{20, 10}));
    EXPECT_EQ(placeWindow(settings, Window::HelpForm), (WindowPosition{20, 10}));
    EXPECT_EQ(placeWindow(settings, Window::GetGame), (WindowPosition{500, 400}));
}

struct CloseCase {
    const char* name;
    ClosingWindows windows;
    const char* file;
};

class ClosingMainWindow : public SettingsFile, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(ClosingMainWindow, WritesOnlyWhatIsTrueAndTheStatusLast)
{
    // Every row starts from these numbers, so an unchanged number shows a position that was not
    // written.
    givenFile("[OpeningTitle]\nTop=1\nLeft=2\n\n[GetGame]\nTop=3\nLeft=4\n");
    saveWindowsOnClose(settings, GetParam().windows);
    EXPECT_EQ(fileContent(), GetParam().file);
}

// A window manager that does not minimise leaves the window on the screen;
// a Wayland client reads its places as (0,0) or the decoration's offset.
constexpr ClosingWindows leftOnScreen(bool active, bool placesKnown)
{
    // Asked to minimise but still on screen: when placesKnown is true the positions are written as
    // for a normal window, and when false they are kept.
    return {.openingTitleState = WindowState::Minimised,
            .openingTitleActive = active,
            .openingTitle = {-3, -30},
            .getGame = {0, 0},
            .openingTitleOnScreen = true,
            .placesKnown = placesKnown};
}

constexpr ClosingWindows onWayland(WindowState state, bool active)
{
    // The positions read as (-3,-30) and (0,0), but placesKnown is false, so rows built here write
    // only Status.
    return {.openingTitleState = state,
            .openingTitleActive = active,
            .openingTitle = {-3, -30},
            .getGame = {0, 0},
            .openingTitleOnScreen = true,
            .placesKnown = false};
}

// Status is 3 only for an active maximised window, 2 for any inactive or truly minimised one, and
// 1 otherwise. Positions are written only for a normal or on-screen window whose places are known.
// The expected files show the four-value rows as off screen with places known.
INSTANTIATE_TEST_SUITE_P(States, ClosingMainWindow,
    ::testing::Values(
        CloseCase{"NormalActive", {WindowState::Normal, true, {195, 141}, {185, 225}},
                  "[OpeningTitle]\nTop=141\nLeft=195\nStatus=1\n\n[GetGame]\nTop=225\nLeft=185\n"},
        CloseCase{"NormalInactive", {WindowState::Normal, false, {-5, 7}, {0, 0}},
                  "[OpeningTitle]\nTop=7\nLeft=-5\nStatus=2\n\n[GetGame]\nTop=0\nLeft=0\n"},
        CloseCase{"Minimised", {WindowState::Minimised, true, {9, 9}, {9, 9}},
                  "[OpeningTitle]\nTop=1\nLeft=2\nStatus=2\n\n[GetGame]\nTop=3\nLeft=4\n"},
        CloseCase{"MaximisedActive", {WindowState::Maximised, true, {9, 9}, {9, 9}},
                  "[OpeningTitle]\nTop=1\nLeft=2\nStatus=3\n\n[GetGame]\nTop=3\nLeft=4\n"},
        CloseCase{"MaximisedInactive", {WindowState::Maximised, false, {9, 9}, {9, 9}},
                  "[OpeningTitle]\nTop=1\nLeft=2\nStatus=2\n\n[GetGame]\nTop=3\nLeft=4\n"},
        CloseCase{"MinimiseIgnoredActive", leftOnScreen(true, true),
                  "[OpeningTitle]\nTop=-30\nLeft=-3\nStatus=1\n\n[GetGame]\nTop=0\nLeft=0\n"},
        CloseCase{"MinimiseIgnoredInactive", leftOnScreen(false, true),
                  "[OpeningTitle]\nTop=-30\nLeft=-3\nStatus=2\n\n[GetGame]\nTop=0\nLeft=0\n"},
        CloseCase{"MinimiseIgnoredPlacesUnknown", leftOnScreen(true, false),
                  "[OpeningTitle]\nTop=1\nLeft=2\nStatus=1\n\n[GetGame]\nTop=3\nLeft=4\n"},
        CloseCase{"PlacesUnknownNormalActive", onWayland(WindowState::Normal, true),
                  "[OpeningTitle]\nTop=1\nLeft=2\nStatus=1\n\n[GetGame]\nTop=3\nLeft=4\n"},
        CloseCase{"PlacesUnknownNormalInactive", onWayland(WindowState::Normal, false),
                  "[OpeningTitle]\nTop=1\nLeft=2\nStatus=2\n\n[GetGame]\nTop=3\nLeft=4\n"},
        CloseCase{"PlacesUnknownMaximised", onWayland(WindowState::Maximised, true),
                  "[OpeningTitle]\nTop=1\nLeft=2\nStatus=3\n\n[GetGame]\nTop=3\nLeft=4\n"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(SettingsFile, PlacesUnknownOnAFirstCloseLeaveTheDesignPlacesForTheNextStart)
{
    saveWindowsOnClose(settings, onWayland(WindowState::Normal, true));
    // With no file and no known places, only Status=1 is written, which creates a file with one
    // section and one key.
    EXPECT_EQ(fileContent(), "[OpeningTitle]\nStatus=1\n");
    // The next start finds Status=1 but no Top or Left, so each edge keeps its design value.
    EXPECT_EQ(placeOpeningTitle(settings), (MainWindowPlacement{{195, 141}, WindowState::Normal}));
    EXPECT_EQ(placeWindow(settings, Window::GetGame), (WindowPosition{185, 225}));
}

TEST_F(SettingsFile, ANewFileAfterAFirstCloseHoldsTheFiveKeysInOrder)
{
    saveWindowsOnClose(settings, {WindowState::Normal, true, {195, 141}, {185, 225}});
    // A new file gets OpeningTitle's three keys, a blank line, then the GetGame section, and
    // reading it back gives the same placement.
    EXPECT_EQ(fileContent(), "[OpeningTitle]\nTop=141\nLeft=195\nStatus=1\n\n[GetGame]\nTop=225\nLeft=185\n");
    // And the next start reads it back.
    EXPECT_EQ(placeOpeningTitle(settings), (MainWindowPlacement{{195, 141}, WindowState::Normal}));
}

TEST_F(SettingsFile, ARefusedWriteAbandonsTheRestOfTheClose)
{
    givenFile("[OpeningTitle]\nTop=1\nLeft=2\nStatus=3\n");
    RefusingAfter refusing(profile, 2);
    Settings failing(refusing, std::string(kSettingsFileName));
    try {
        // The first two writes go through as Top=200 and Left=100. The third is refused and
        // surfaces as an Error with this message rather than a false return. Status stays 3 and no
        // GetGame section appears.
        saveWindowsOnClose(failing, {WindowState::Normal, true, {100, 200}, {300, 400}});
        ADD_FAILURE() << "the refused write went unreported";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "Unable to write to Mezamerun.ini");
    }
    // The two writes before the refusal stay; GetGame's Left and Status are not written.
    EXPECT_EQ(fileContent(), "[OpeningTitle]\nTop=200\nLeft=100\nStatus=3\n");
}

} // namespace
} // namespace mezamerun::core
