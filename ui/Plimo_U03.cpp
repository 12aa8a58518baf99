#include "Plimo_U03.h"

#include "Plimo_U01.h"
#include "fonts.h"
#include "look.h"
#include "window_frame.h"

#include <QPushButton>

namespace mezamerun::ui {

using namespace core;

TAboutme::TAboutme(Program& program)
    : program_(program)
{
    frameWindow(this, QStringLiteral("バージョン情報"), {327, 113}, TitleButtons::CloseOnly);
    setBackground(this, clGreen);
    BBtnPompo = new QPushButton(QStringLiteral("OK?"), this);
    place(BBtnPompo, 8, 8, 153, 97, layoutFont(kMsSansSerif, 20, FontStyle::Bold));
    setTextColor(BBtnPompo, clBlue);
    BBtnPompo->setDefault(true);
    connect(BBtnPompo, &QPushButton::clicked, this, &TAboutme::BBtnPompoClick);
    moveTo(this, designPosition(Window::Aboutme));
}

void TAboutme::FormCreate()
{
    moveTo(this, placeWindow(*program_.OpeningTitle->Settings, Window::Aboutme));
}

void TAboutme::BBtnPompoClick()
{
    close();
}

} // namespace mezamerun::ui
