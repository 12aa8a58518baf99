#include "window_frame.h"

#include "core/reachable_position.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

namespace mezamerun::ui {

void frameWindow(QWidget* window, const QString& caption, QSize client, TitleButtons buttons)
{
    Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    switch (buttons) {
    case TitleButtons::CloseAndMinimise:
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint;
        break;
    case TitleButtons::CloseOnly: flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint; break;
    case TitleButtons::None: break;
    }
    window->setWindowFlags(flags);
    window->setWindowTitle(caption);
    window->setFixedSize(client);
}

void moveTo(QWidget* window, core::WindowPosition position)
{
    window->move(position.left, position.top);
}

namespace {

constexpr int kUnframedBorder = 4;

} // namespace

core::WindowPosition onSomeScreen(const QWidget* window, core::WindowPosition stored)
{
    const auto area = [](QRect r) { return core::ScreenArea::Rect{r.x(), r.y(), r.width(), r.height()}; };
    std::vector<core::ScreenArea> screens;
    for (const QScreen* screen : QGuiApplication::screens())
        screens.push_back({area(screen->geometry()), area(screen->availableGeometry())});
    // Until the desktop has framed the window (it is placed before it is first
    // shown), count a title bar and thin borders around its client area.
    QSize outer = window->frameGeometry().size();
    if (outer == window->size())
        outer += QSize(2 * kUnframedBorder, core::kTitleBarHeight + kUnframedBorder);
    return core::reachablePosition(stored, {outer.width(), outer.height()}, screens);
}

core::WindowPosition positionOf(const QWidget* window)
{
    return {window->pos().x(), window->pos().y()};
}

bool placesAreKnown()
{
    return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

bool isOnScreen(const QWidget* window)
{
    // On X11 a window manager unmaps a window it iconifies (ICCCM 4.1.4),
    // and Windows hides a minimised one: either way it is no longer exposed.
    const QWindow* handle = window->windowHandle();
    return handle && handle->isExposed();
}

} // namespace mezamerun::ui
