#include "session_screen_light.h"

#include <QGuiApplication>

#include <xcb/xcb.h>

#include <utility>

namespace mezamerun::power {

SessionScreenLight::SessionScreenLight(std::string sessionBusAddress, std::chrono::milliseconds answerTimeout)
    : activity_(std::move(sessionBusAddress), answerTimeout)
{
}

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
    activity_.simulate();
}

} // namespace mezamerun::power
