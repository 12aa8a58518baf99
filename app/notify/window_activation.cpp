#include "window_activation.h"

#include <QGuiApplication>
#include <QWidget>

#include <xcb/xcb.h>

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <cstring>

namespace mezamerun::notify {
namespace {

xcb_atom_t atom(xcb_connection_t* connection, const char* name)
{
    // Asked once per choice of the notification, on the GUI's own connection
    // to the local X server: no bus or service is waited on.
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t found = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return found;
}

// _NET_ACTIVE_WINDOW from an application, at the time of the user's choice:
// a window manager that keeps focus from windows nobody asked for compares
// that time with the user's last input elsewhere.
void askWindowManagerToActivate(QWidget* window, unsigned int time)
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return;
    const xcb_atom_t activeWindow = atom(connection, "_NET_ACTIVE_WINDOW");
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    if (activeWindow == XCB_ATOM_NONE || !screen)
        return;
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = static_cast<xcb_window_t>(window->winId());
    event.type = activeWindow;
    event.data.data32[0] = 1; // from an application
    event.data.data32[1] = time;
    xcb_send_event(connection, 0, screen->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
    xcb_flush(connection);
}

} // namespace

std::optional<unsigned int> startupIdTime(const std::string& token)
{
    constexpr std::string_view kMark = "_TIME";
    const std::size_t at = token.rfind(kMark);
    if (at == std::string::npos)
        return std::nullopt;
    const char* first = token.data() + at + kMark.size();
    const char* last = token.data() + token.size();
    unsigned int time = 0;
    const auto [end, error] = std::from_chars(first, last, time);
    if (error != std::errc() || end != last || first == last)
        return std::nullopt;
    return time;
}

void activateForNotification(QWidget* window, const std::string& token)
{
    if (window->isMinimized())
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    const QString platform = QGuiApplication::platformName();
    // Qt's Wayland plugin hands this variable to the compositor with the
    // activation it requests next, and unsets it.
    if (platform.startsWith(QLatin1String("wayland")) && !token.empty())
        qputenv("XDG_ACTIVATION_TOKEN", QByteArray::fromStdString(token));
    window->activateWindow();
    if (platform == QLatin1String("xcb"))
        if (const std::optional<unsigned int> time = startupIdTime(token))
            askWindowManagerToActivate(window, *time);
}

} // namespace mezamerun::notify
