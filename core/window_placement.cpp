#include "window_placement.h"

#include "settings_keys.h"

namespace mezamerun::core {

WindowPosition designPosition(Window window)
{
    switch (window) {
    case Window::OpeningTitle: return {195, 141};
    case Window::Alarm: return {265, 202};
    case Window::Aboutme: return {314, 198};
    case Window::GetGame: return {185, 225};
    case Window::HelpForm: return {205, 108};
    }
    return {};
}

std::string_view placementSection(Window window)
{
    return window == Window::GetGame ? section::GetGame : section::OpeningTitle;
}

namespace {

WindowPosition readPosition(const Settings& settings, std::string_view sectionName, WindowPosition current)
{
    WindowPosition placed = current;
    placed.top = settings.readInteger(sectionName, key::Top, current.top);
    placed.left = settings.readInteger(sectionName, key::Left, current.left);
    return placed;
}

} // namespace

MainWindowPlacement placeOpeningTitle(const Settings& settings)
{
    const WindowPosition design = designPosition(Window::OpeningTitle);
    const std::int32_t status = settings.readInteger(section::OpeningTitle, key::Status, status_code::NeverWritten);
    if (status == status_code::NeverWritten)
        return {design, WindowState::Normal};
    MainWindowPlacement placement{readPosition(settings, section::OpeningTitle, design), WindowState::Normal};
    if (status == status_code::MinimisedOrInactive)
        placement.state = WindowState::Minimised;
    else if (status == status_code::MaximisedAndActive)
        placement.state = WindowState::Maximised;
    return placement;
}

WindowPosition placeWindow(const Settings& settings, Window window)
{
    return readPosition(settings, placementSection(window), designPosition(window));
}

namespace {

// The toolkit takes a request to minimise for done; the window manager
// decides. A window still on the screen is not minimised, whatever was asked.
WindowState trueState(const ClosingWindows& windows)
{
    if (windows.openingTitleState == WindowState::Minimised && windows.openingTitleOnScreen)
        return WindowState::Normal;
    return windows.openingTitleState;
}

void savePositions(Settings& settings, const ClosingWindows& windows)
{
    // A place the platform could not read would overwrite a true one.
    if (!windows.placesKnown)
        return;
    settings.writeInteger(section::OpeningTitle, key::Top, windows.openingTitle.top);
    settings.writeInteger(section::OpeningTitle, key::Left, windows.openingTitle.left);
    settings.writeInteger(section::GetGame, key::Top, windows.getGame.top);
    settings.writeInteger(section::GetGame, key::Left, windows.getGame.left);
}

} // namespace

void saveWindowsOnClose(Settings& settings, const ClosingWindows& windows)
{
    std::int32_t code = status_code::NormalAndActive;
    switch (trueState(windows)) {
    case WindowState::Normal:
        savePositions(settings, windows);
        code = status_code::NormalAndActive;
        break;
    case WindowState::Minimised: code = status_code::MinimisedOrInactive; break;
    case WindowState::Maximised: code = status_code::MaximisedAndActive; break;
    }
    if (!windows.openingTitleActive)
        code = status_code::MinimisedOrInactive;
    settings.writeInteger(section::OpeningTitle, key::Status, code);
}

} // namespace mezamerun::core
