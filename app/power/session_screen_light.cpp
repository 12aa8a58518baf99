#include "session_screen_light.h"

#include "power_bus.h"

#include <QGuiApplication>

#include <xcb/xcb.h>

namespace mezamerun::power {

void SessionScreenLight::lightUp()
{
    // Only on X11 (XWayland included); other platforms have no X server of ours to ask.
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (x11 && x11->connection()) {
        // As if the user had touched a key: the screen saver ends and its idle
        // time starts again. A request without a reply, so nothing waits.
        xcb_force_screen_saver(x11->connection(), XCB_SCREEN_SAVER_RESET);
        xcb_flush(x11->connection());
    }
    if (bus_)
        bus_->tellUserActivity();
}

} // namespace mezamerun::power
