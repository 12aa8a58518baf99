#pragma once

#include "core/colors.h"

#include <QColor>
#include <QFont>
#include <QWidget>

namespace mezamerun::ui {

QColor toQColor(core::TColor color);

// Text and background colours of a control, or of a window when it is one.
void setColors(QWidget* widget, core::TColor text, core::TColor background);
void setBackground(QWidget* widget, core::TColor background);
void setTextColor(QWidget* widget, core::TColor text);

// Places a control by its layout: position and size in the client area, font.
void place(QWidget* control, int left, int top, int width, int height, const QFont& font);

} // namespace mezamerun::ui
