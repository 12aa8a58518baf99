#include "Plimo_U05.h"

#include "Plimo_U01.h"
#include "fonts.h"
#include "window_frame.h"

namespace mezamerun::ui {

using namespace core;

THelpForm::THelpForm(Program& program)
    : program_(program)
{
    frameWindow(this, QStringLiteral("ヘルプ！メザメルン！"), {562, 427}, TitleButtons::CloseAndMinimise);
    setFont(layoutFont(kMsMincho, 16));
    moveTo(this, designPosition(Window::HelpForm));
}

void THelpForm::FormCreate()
{
    moveTo(this, placeWindow(*program_.OpeningTitle->Settings, Window::HelpForm));
}

} // namespace mezamerun::ui
