#pragma once

class QWidget;

namespace mezamerun::ui {

// Has assistive technology present a secondary top-level window as a dialog,
// named by its title, so that a screen reader announces it when it opens.
// Left alone, a plain top-level widget is reported as a filler, which a
// screen reader does not present as a window at all.
// Call it first thing in the window's constructor: the role is settled the
// first time assistive technology asks about the window.
void presentAsDialog(QWidget* window);

} // namespace mezamerun::ui
