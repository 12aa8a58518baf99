#include "front_window.h"

#include "apply_effects.h"

#include <QWidget>
#include <QWindow>

namespace mezamerun::ui {
namespace {

// Not QWidget::setWindowFlags: on a shown window it hides it and makes it
// anew. The widget keeps the flag for its next native window; the one it
// has is told directly, and the desktop changes it where it stands.
void keepOnTop(QWidget* window, bool onTop)
{
    window->overrideWindowFlags(window->windowFlags().setFlag(Qt::WindowStaysOnTopHint, onTop));
    if (QWindow* handle = window->windowHandle())
        handle->setFlag(Qt::WindowStaysOnTopHint, onTop);
}

} // namespace

void showInFront(QWidget* window, WindowSystem* system)
{
    keepOnTop(window, true);
    if (system)
        system->takeTimeOfNow();
    showWindow(window);
}

void letBackAmongOthers(QWidget* window)
{
    if (window->windowFlags() & Qt::WindowStaysOnTopHint)
        keepOnTop(window, false);
}

void neverTakesTheKeyboard(QWidget* window, WindowSystem* system)
{
    window->setAttribute(Qt::WA_ShowWithoutActivating);
    window->setWindowFlag(Qt::WindowDoesNotAcceptFocus);
    window->winId(); // the native window, made now, is changed before it is shown
    if (QWindow* handle = window->windowHandle(); handle && system)
        system->refuseKeyboard(*handle);
}

} // namespace mezamerun::ui
