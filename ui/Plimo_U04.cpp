#include "Plimo_U04.h"

#include "Plimo_U01.h"
#include "Plimo_U05.h"
#include "apply_effects.h"
#include "fonts.h"
#include "front_window.h"
#include "look.h"
#include "window_frame.h"
#include "window_role.h"

#include "core/wake_challenge.h"

#include <QApplication>
#include <QCloseEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QWindow>

namespace mezamerun::ui {

using namespace core;

namespace {

// How long the desktop may take to hand the window the focus after it is shown.
constexpr int kFocusGraceMs = 300;

QLabel* panel(QWidget* parent, const char* text, QRect geometry, const QFont& font, TColor color, TColor ground)
{
    auto* p = new QLabel(QString::fromUtf8(text), parent);
    place(p, geometry.x(), geometry.y(), geometry.width(), geometry.height(), font);
    p->setAlignment(Qt::AlignCenter);
    p->setFrameStyle(QFrame::Panel | QFrame::Raised);
    p->setLineWidth(1);
    setColors(p, color, ground);
    return p;
}

} // namespace

TGetGame::TGetGame(Program& program)
    : program_(program)
{
    // A prompt that asks one thing of the user and goes once answered, with
    // no menu or document of its own: a dialog to a screen reader, not a frame.
    presentAsDialog(this);
    frameWindow(this, QStringLiteral("おきて！"), {545, 237}, TitleButtons::None);
    setBackground(this, clSilver);
    setFont(layoutFont(kMsGothic, 11));

    Label1 = new QLabel(QStringLiteral("さあ起きるよ!"), this);
    place(Label1, 8, 8, 529, 80, layoutFont(kMsPGothic, 80, FontStyle::Bold));
    Label1->setAlignment(Qt::AlignCenter);
    setColors(Label1, clFuchsia, clBlack);

    Look1 = panel(this, "日本語38文字", {8, 96, 529, 41}, layoutFont(kMsPGothic, 16), clYellow, clGreen);
    Panel1 = panel(this, "上の文章をタイプして下さい!", {8, 144, 393, 41}, layoutFont(kMsPGothic, 27, FontStyle::Bold),
                   clWhite, clGray);

    Button1 = new QPushButton(QStringLiteral("HELP"), this);
    Button1->setAccessibleName(QStringLiteral("ヘルプ"));
    place(Button1, 408, 144, 129, 41, layoutFont(kMsGothic, 27));
    Button1->setAutoDefault(false);

    Write1 = new QLineEdit(this);
    Write1->setAccessibleName(QStringLiteral("文章の入力欄"));
    place(Write1, 8, 192, 529, 35, layoutFont(kMsGothic, 27));
    setColors(Write1, clBlack, clAqua);
    Write1->installEventFilter(this);

    setTabOrder(Write1, Button1);
    setTabOrder(Button1, Write1);
    Write1->setFocus();

    connect(Write1, &QLineEdit::textChanged, this, &TGetGame::Write1Change);
    connect(Button1, &QPushButton::clicked, this, &TGetGame::Button1Click);
    connect(qApp, &QGuiApplication::focusWindowChanged, this, &TGetGame::focusWindowChanged);
    moveTo(this, designPosition(Window::GetGame));
}

void TGetGame::FormCreate()
{
    moveTo(this, onSomeScreen(this, placeWindow(*program_.OpeningTitle->Settings, Window::GetGame)));
}

void TGetGame::FormActivate()
{
    Look1->setText(QString::fromStdString(DrawSentence(Draw, program_.OpeningTitle->wakeMethod(),
                                                       program_.services.random)));
    // Heard with the input box, the sentence to type needs no hunting for.
    Write1->setAccessibleDescription(QStringLiteral("次の文章を入力してください：") + Look1->text());
    drawnSinceAlarmShow_ = true;
}

void TGetGame::Write1Change()
{
    applyEffects(program_, sentenceTyped(program_.alarm, Write1->text().toStdString(), Look1->text().toStdString()));
}

void TGetGame::Write1KeyPress(int keyChar)
{
    // Backspace while the input method still composes edits that text.
    if (composing_)
        return;
    applyEffects(program_, snooze(program_.alarm, keyChar, Write1->text().toStdString()));
}

void TGetGame::Button1Click()
{
    // Asked for from a window that keeps above the others, it comes over it.
    if (windowFlags() & Qt::WindowStaysOnTopHint)
        showInFront(program_.HelpForm, program_.windowSystem);
    else
        showWindow(program_.HelpForm);
}

void TGetGame::showForAlarm()
{
    drawnSinceAlarmShow_ = false;
    showInFront(this, program_.windowSystem);
    QTimer::singleShot(kFocusGraceMs, this, &TGetGame::drawIfFocusRefused);
}

void TGetGame::drawIfFocusRefused()
{
    if (isVisible() && !isActiveWindow() && !drawnSinceAlarmShow_) {
        FormActivate();
        QApplication::alert(this);
    }
}

bool TGetGame::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Write1) {
        if (event->type() == QEvent::InputMethod)
            composing_ = !static_cast<QInputMethodEvent*>(event)->preeditString().isEmpty();
        else if (event->type() == QEvent::KeyPress) {
            const QString text = static_cast<QKeyEvent*>(event)->text();
            if (text.size() == 1)
                Write1KeyPress(text.front().unicode());
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TGetGame::showEvent(QShowEvent* event)
{
    shownSinceActive_ = true;
    QWidget::showEvent(event);
}

void TGetGame::hideEvent(QHideEvent* event)
{
    letBackAmongOthers(this);
    // Help, opened over it while it rang, stays open among the others.
    letBackAmongOthers(program_.HelpForm);
    QWidget::hideEvent(event);
}

void TGetGame::closeEvent(QCloseEvent* event)
{
    if (challengeMustStayUp(program_.alarm))
        event->ignore();
    else
        QWidget::closeEvent(event);
}

namespace {

// The window's own menus, tooltips and input method windows, and anything
// it opens over itself: the focus passing through them leaves the user where
// they were.
bool belongsTo(const QWindow* window, const QWindow* owner)
{
    if (window->type() == Qt::Popup || window->type() == Qt::ToolTip)
        return true;
    for (const QWindow* parent = window->transientParent(); parent; parent = parent->transientParent()) {
        if (parent == owner)
            return true;
    }
    return false;
}

} // namespace

// The window's activation: from another window of the program, or by being
// shown, it draws a new sentence; coming back from another program does not.
void TGetGame::focusWindowChanged(QWindow* focus)
{
    if (focus && belongsTo(focus, windowHandle()))
        return;
    const QWindow* previous = currentFocus_;
    currentFocus_ = focus;
    if (!focus || focus != windowHandle() || previous == focus)
        return;
    if (shownSinceActive_ || previous)
        FormActivate();
    shownSinceActive_ = false;
}

} // namespace mezamerun::ui
