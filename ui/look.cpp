#include "look.h"

namespace mezamerun::ui {

QColor toQColor(core::TColor color)
{
    return QColor(core::redOf(color), core::greenOf(color), core::blueOf(color));
}

void setBackground(QWidget* widget, core::TColor background)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, toQColor(background));
    palette.setColor(QPalette::Base, toQColor(background));
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

void setTextColor(QWidget* widget, core::TColor text)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, toQColor(text));
    palette.setColor(QPalette::Text, toQColor(text));
    palette.setColor(QPalette::ButtonText, toQColor(text));
    widget->setPalette(palette);
}

void setColors(QWidget* widget, core::TColor text, core::TColor background)
{
    setTextColor(widget, text);
    setBackground(widget, background);
}

void place(QWidget* control, int left, int top, int width, int height, const QFont& font)
{
    control->setGeometry(left, top, width, height);
    control->setFont(font);
}

} // namespace mezamerun::ui
