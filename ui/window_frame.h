#pragma once

#include "core/window_placement.h"

#include <QWidget>

namespace mezamerun::ui {

// Title-bar buttons a window offers; none is resizable.
// A minimise box needs the system menu, so a window without the system menu
// has no title-bar buttons at all.
enum class TitleButtons { CloseAndMinimise, CloseOnly, None };

// A fixed-size top-level window with the given caption and client area.
void frameWindow(QWidget* window, const QString& caption, QSize client, TitleButtons buttons);

void moveTo(QWidget* window, core::WindowPosition position);

// A stored corner where the window's title bar can be reached on one of
// today's screens: as stored, or moved onto the nearest screen.
core::WindowPosition onSomeScreen(const QWidget* window, core::WindowPosition stored);
core::WindowPosition positionOf(const QWidget* window);
// Whether the platform tells a program where its windows are: on Wayland a
// client's window is wherever the compositor put it, and its place reads (0,0).
bool placesAreKnown();
// Whether the window is drawn on the screen, whatever state the program asked for.
bool isOnScreen(const QWidget* window);

} // namespace mezamerun::ui
