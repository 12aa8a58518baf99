/*
 * Carries out the effect lists the core returns, then brings the platform services into line with
 * the alarm's new state. Each effect names an action and a window or control, and the effects run
 * in list order against the program's windows. The audio output's loudness is set before that
 * loop. Keep-awake, sound arming, lid locking, the wake timer and the notification are set after
 * it, from the state the effects leave behind. windowThatEndsTheAlarm picks the window through
 * which the user must end an alarm that has a notice.
 */
#include "apply_effects.h"

#include "Plimo_U01.h"
#include "Plimo_U02.h"
#include "Plimo_U03.h"
#include "Plimo_U04.h"
#include "Plimo_U05.h"
#include "look.h"
#include "time_text.h"

#include "core/alarm_notice.h"
#include "core/night_moments.h"
#include "core/run_control.h"

#include <QLabel>
#include <QLineEdit>

namespace mezamerun::ui {

using namespace core;

namespace {

// Maps the core's window names onto the program's widgets.
QWidget* windowOf(const Program& program, Window window)
{
    switch (window) {
    case Window::OpeningTitle: return program.OpeningTitle;
    case Window::Alarm: return program.Alarm;
    case Window::Aboutme: return program.Aboutme;
    case Window::GetGame: return program.GetGame;
    case Window::HelpForm: return program.HelpForm;
    }
    return nullptr;
}

// Control::None leaves every text as it is.
void setText(Program& program, Control control, const std::string& text)
{
    const QString qText = QString::fromStdString(text);
    switch (control) {
    case Control::Edit1: program.OpeningTitle->Edit1->setText(qText); break;
    case Control::Edit2: program.OpeningTitle->Edit2->setText(qText); break;
    case Control::Panel1: program.Alarm->Panel1->setText(qText); break;
    case Control::Write1: program.GetGame->Write1->setText(qText); break;
    case Control::None: break;
    }
}

// Read afresh, as the tick reads it.
WakeMethod methodNow(const Program& program)
{
    // With no main window, the method counts as Normal.
    return program.OpeningTitle ? program.OpeningTitle->wakeMethod() : WakeMethod::Normal;
}

} // namespace

// Shows the window, puts it above the others and asks for the focus, in that order.
void showWindow(QWidget* window)
{
    window->show();
    window->raise();
    window->activateWindow();
}

void applyEffects(Program& program, const Effects& effects, const std::optional<LocalDateTime>& tickTime)
{
    // A tick passes its own clock reading; other callers use the time read here, so ShowTime and
    // the services all use one moment.
    const LocalDateTime now = tickTime ? *tickTime : program.services.clock.now().local;
    // Before the effects: the outputs are raised ahead of the trigger's
    // first beep, which then plays on every one of them.
    program.services.output.setMustBeHeard(outputMustBeHeard(program.alarm));
    for (const Effect& effect : effects) {
        QWidget* window = windowOf(program, effect.window);
        switch (effect.action) {
        case Action::Show: showWindow(window); break;
        // The challenge goes through showForAlarm, which keeps it in front and still draws a
        // sentence where the focus is refused; other windows are shown plainly.
        case Action::ShowForAlarm:
            if (effect.window == Window::GetGame)
                program.GetGame->showForAlarm();
            else
                showWindow(window);
            break;
        case Action::Restore:
            // Only a visible, minimised window is restored; a hidden one stays hidden.
            if (window->isVisible() && window->isMinimized())
                window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
            break;
        case Action::Hide: window->hide(); break;
        case Action::SetNormal:
            // Normal clears both the minimised and the maximised state.
            window->setWindowState(window->windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized));
            break;
        case Action::Minimise: window->setWindowState(window->windowState() | Qt::WindowMinimized); break;
        case Action::Repaint: window->repaint(); break;
        case Action::ShowTime: {
            QLabel* panel = program.Alarm->Panel1;
            // The time text is fitted to the panel's font and inner width.
            panel->setText(longTimeText(now, panel->font(), panel->contentsRect().width()));
            break;
        }
        case Action::SetColor:
            setBackground(window, effect.color);
            // Repainted at once, so the new colour shows before the next event is handled.
            window->repaint();
            break;
        case Action::PlaySound: program.services.sound.playAsync(effect.text); break;
        case Action::LightScreen: program.services.screen.lightUp(); break;
        case Action::SetText: setText(program, effect.control, effect.text); break;
        }
    }
    // Every event that arms, triggers, ends or disarms the alarm comes through here.
    program.services.keepAwake.setArmed(alarmArmed(program.alarm));
    program.services.sound.setArmed(alarmArmed(program.alarm));
    program.services.keepAwake.setLidLocked(lidMustNotSuspend(program.alarm, now));
    program.services.wakeTimer.scheduleWakeup(wakeMoment(program.alarm, now));
    program.services.notification.show(alarmNotice(program.alarm, methodNow(program)));
}

// Returns null when the alarm has no notice; with SoundOnly the main window ends it, and with any
// other method the challenge window does.
QWidget* windowThatEndsTheAlarm(const Program& program)
{
    const WakeMethod method = methodNow(program);
    if (!alarmNotice(program.alarm, method))
        return nullptr;
    if (method == WakeMethod::SoundOnly)
        return program.OpeningTitle;
    return program.GetGame;
}

} // namespace mezamerun::ui
