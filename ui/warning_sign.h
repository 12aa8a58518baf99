#pragma once

#include <QPicture>

namespace mezamerun::ui {

// A warning sign of `side` pixels square: a dark exclamation mark on an amber
// triangle. It is kept as drawing steps, not pixels, so a label showing it
// draws it afresh, as sharp, at whatever density its screen has.
QPicture warningSign(int side);

} // namespace mezamerun::ui
