#include "Plimo_U05.h"

#include "Plimo_U01.h"
#include "fonts.h"
#include "front_window.h"
#include "help_text.h"
#include "look.h"
#include "window_frame.h"
#include "window_role.h"

#include <QPlainTextEdit>

namespace mezamerun::ui {

using namespace core;

THelpForm::THelpForm(Program& program)
    : program_(program)
{
    presentAsDialog(this);
    frameWindow(this, QStringLiteral("ヘルプ！メザメルン！"), {562, 427}, TitleButtons::CloseAndMinimise);
    setFont(layoutFont(kMsMincho, 16));

    HelpMemo = new QPlainTextEdit(this);
    HelpMemo->setAccessibleName(QStringLiteral("使い方"));
    place(HelpMemo, 0, 0, 561, 425, font());
    HelpMemo->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    HelpMemo->setLineWidth(1);
    HelpMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    HelpMemo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    HelpMemo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // The lines are broken by hand to the memo's width; a wide margin would wrap them.
    HelpMemo->document()->setDocumentMargin(1);
    setBackground(HelpMemo, rgb(239, 238, 205));
    moveTo(this, designPosition(Window::HelpForm));
}

// The text goes in when the window is first shown: laying it out loads a face
// and the glyphs of every character in it, which most runs never show.
// What the user types into it stays for the rest of the run.
void THelpForm::showEvent(QShowEvent* event)
{
    if (!textPutIn_) {
        HelpMemo->setPlainText(QString::fromStdString(helpText()));
        textPutIn_ = true;
    }
    QWidget::showEvent(event);
}

void THelpForm::hideEvent(QHideEvent* event)
{
    letBackAmongOthers(this);
    QWidget::hideEvent(event);
}

void THelpForm::FormCreate()
{
    moveTo(this, onSomeScreen(this, placeWindow(*program_.OpeningTitle->Settings, Window::HelpForm)));
}

} // namespace mezamerun::ui
