#pragma once

#include <QRect>
#include <QString>
#include <QTemporaryDir>

#include <xcb/xcb.h>

#include <cstdint>
#include <optional>
#include <vector>

#include <sys/types.h>

namespace mezamerun::test {

// Another program on the same X server: the window the user works in, and
// the test's eyes on what the server and the window manager hold. Every
// wait has a deadline; none sleeps.
class XClient {
public:
    explicit XClient(const QString& display);
    ~XClient();
    XClient(const XClient&) = delete;
    XClient& operator=(const XClient&) = delete;

    bool connected() const { return connection_ && !xcb_connection_has_error(connection_); }
    // Whether a window manager has taken the screen (EWMH), as of now.
    bool windowManagerRuns();
    // Until a window manager has taken the screen; false past the deadline.
    bool waitForWindowManager();
    // Until the window manager manages a window mapped now: one that has just
    // taken the screen may still drop map requests. False past the deadline.
    bool waitUntilWindowsAreManaged();

    // The user's own window, full-screen or not, mapped and focused by the
    // window manager; false past the deadline.
    bool openWindow(bool fullScreen);
    xcb_window_t window() const { return window_; }
    // The window asks to be raised over its siblings, as a program does.
    void raiseWindow();
    // Whether the user's window got the keyboard since the last call.
    bool focusedSince();

    // The X server's time now.
    std::uint32_t serverTime();
    // Waits until the window manager has handled every request made before.
    bool syncWithWindowManager();

    // What the server holds now.
    xcb_window_t inputFocus();
    std::vector<std::uint32_t> cardinals(xcb_window_t window, const char* property, xcb_atom_t type);
    std::vector<xcb_atom_t> atoms(xcb_window_t window, const char* property);
    std::vector<xcb_window_t> stacking(); // bottom to top
    // Whether the first window is above the second in the manager's stacking order.
    bool above(xcb_window_t upper, xcb_window_t lower);
    xcb_atom_t atom(const char* name);

    // Activation requests sent to the window manager so far: (window, time).
    std::vector<std::pair<xcb_window_t, std::uint32_t>> activationRequests();

private:
    bool waitFor(bool (XClient::*seen)(const xcb_generic_event_t*), int deadlineMs);
    void take(const xcb_generic_event_t* event);
    void drain();
    bool mappedAndFocused(const xcb_generic_event_t*);
    bool rootPropertyChanged(const xcb_generic_event_t*);
    bool propertyStamp(const xcb_generic_event_t*);
    bool frameExtentsSet(const xcb_generic_event_t*);

    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = XCB_WINDOW_NONE;
    xcb_window_t window_ = XCB_WINDOW_NONE;
    xcb_window_t probe_ = XCB_WINDOW_NONE;
    xcb_atom_t activeWindow_ = XCB_ATOM_NONE;
    xcb_atom_t frameExtents_ = XCB_ATOM_NONE;
    bool mapped_ = false;
    bool focused_ = false;
    bool focusedSince_ = false;
    std::optional<std::uint32_t> stamp_;
    bool extentsSet_ = false;
    bool rootChanged_ = false;
    std::vector<std::pair<xcb_window_t, std::uint32_t>> activations_;
};

// openbox on the test's X server (DISPLAY), with a home of its own, from
// start() until it is destroyed; it also ends with the test's process.
class PrivateWindowManager {
public:
    PrivateWindowManager() = default;
    ~PrivateWindowManager();
    PrivateWindowManager(const PrivateWindowManager&) = delete;
    PrivateWindowManager& operator=(const PrivateWindowManager&) = delete;

    // Starts it and waits, through `eyes`, until it manages new windows;
    // false, with the reason on standard error, when it does not.
    bool start(XClient& eyes);
    bool running() const { return pid_ > 0; }

private:
    QTemporaryDir home_;
    pid_t pid_ = -1;
};

} // namespace mezamerun::test
