#pragma once

#include "window_system.h"

#include <optional>
#include <string>

class QWidget;

namespace mezamerun::notify {

// The X server time a startup id carries ("..._TIME<time>"), as desktops
// hand it over on X11 in place of a Wayland activation token.
std::optional<unsigned int> startupIdTime(const std::string& token);

// Brings `window` to the front with the keyboard because the user chose the
// alarm's notification, handing the desktop the token that came with that
// choice, so a desktop that prevents focus stealing lets it through: on
// Wayland as the activation token Qt passes on with the request, on X11 as
// the time of the user's choice in the request to activate the window
// (through `system`, where there is one).
void activateForNotification(QWidget* window, const std::string& token, ui::WindowSystem* system);

} // namespace mezamerun::notify
