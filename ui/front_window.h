#pragma once

#include "window_system.h"

class QWidget;

namespace mezamerun::ui {

// Shows a window the user must answer now: above every other window until
// it is hidden, and asking for the keyboard with the window system's time
// of now (where `system` gives it), so that a desktop that weighs requests
// by their time never takes it for a stale one.
void showInFront(QWidget* window, WindowSystem* system);

// A window shown in front goes back among the others; for once it is hidden.
void letBackAmongOthers(QWidget* window);

// The window says something and never takes the keyboard, on any desktop,
// from the window the user types in. For before it is first shown.
void neverTakesTheKeyboard(QWidget* window, WindowSystem* system);

} // namespace mezamerun::ui
