#include "Plimo_U04.h"

#include "Plimo_U01.h"
#include "fonts.h"
#include "look.h"
#include "window_frame.h"

#include <QLineEdit>

namespace mezamerun::ui {

using namespace core;

TGetGame::TGetGame(Program& program)
    : program_(program)
{
    frameWindow(this, QStringLiteral("おきて！"), {545, 237}, TitleButtons::MinimiseOnlyNoSystemMenu);
    setBackground(this, clSilver);
    Write1 = new QLineEdit(this);
    place(Write1, 8, 192, 529, 35, layoutFont(kMsGothic, 27));
    setColors(Write1, clBlack, clAqua);
    moveTo(this, designPosition(Window::GetGame));
}

void TGetGame::FormCreate()
{
    moveTo(this, placeWindow(*program_.OpeningTitle->Settings, Window::GetGame));
}

} // namespace mezamerun::ui
