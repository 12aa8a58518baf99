#pragma once

#include <QApplication>

namespace mezamerun::ui {

// The toolkit's own parts in Japanese, whatever the user's locale and
// fonts: its texts (the edit menus of the input boxes, the standard
// buttons) from Qt's Japanese translation, and every window, menu and box
// that names no font of its own drawn in the program's Japanese face, so
// that no Chinese font installed beside it draws the kanji in Chinese
// forms. The program's windows name their fonts, and keep them.
// Call once the application exists, before any window is made; calling it
// again changes nothing.
void makeToolkitJapanese(QApplication& application);

} // namespace mezamerun::ui
