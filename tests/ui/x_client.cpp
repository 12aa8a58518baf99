/*
 * Drives the test's own connection to the X server: the constructor selects structure and property
 * events on the root and makes a hidden 1x1 probe window used for timestamps. Every wait goes
 * through waitFor, which feeds each incoming event to take() to update the flags and then asks one
 * predicate member whether the awaited state holds, sleeping in poll() on the connection's
 * descriptor until a deadline. drain() feeds pending events to take() without waiting, so
 * focusedSince and activationRequests include events that have already arrived.
 * PrivateWindowManager forks openbox with its own home folders and uses an XClient to wait until
 * it has claimed the screen and manages windows.
 */
#include "x_client.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace mezamerun::test {
namespace {

// Deadline for each wait below, in milliseconds (10 s).
constexpr int kWaitMs = 10000;

// xcb replies are allocated with malloc and must be released with free; Reply owns them so early
// returns do not leak.
struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <class T>
using Reply = std::unique_ptr<T, FreeDeleter>;

} // namespace

XClient::XClient(const QString& display)
{
    // xcb_connect returns an error connection rather than null on failure, so connected() is
    // checked; on failure root_ and the atoms stay NONE.
    connection_ = xcb_connect(display.toLocal8Bit().constData(), nullptr);
    if (!connected())
        return;
    // Takes the first root listed in the setup; the screen number from the display name is not
    // asked for.
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
    root_ = screen->root;
    // Requests sent to the window manager come to the root with this mask.
    const std::uint32_t rootEvents = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &rootEvents);
    // Interned once, because take() compares every client message and property notify against
    // them.
    activeWindow_ = atom("_NET_ACTIVE_WINDOW");
    frameExtents_ = atom("_NET_FRAME_EXTENTS");
    // Never mapped; serverTime changes a property on it to get a server timestamp back in the
    // PropertyNotify.
    probe_ = xcb_generate_id(connection_);
    const std::uint32_t probeEvents = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, probe_, root_, -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &probeEvents);
    xcb_flush(connection_);
}

XClient::~XClient()
{
    xcb_disconnect(connection_);
}

xcb_atom_t XClient::atom(const char* name)
{
    const Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        connection_, xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

bool XClient::openWindow(bool fullScreen)
{
    window_ = xcb_generate_id(connection_);
    // MapNotify and FocusIn/FocusOut for this window feed mapped_ and focused_ in take().
    const std::uint32_t events = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_FOCUS_CHANGE;
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, root_, 0, 0, 400, 300, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
    // WM_NAME as 8-bit STRING, length without the terminating null (sizeof - 1).
    const char name[] = "the user's other program";
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window_, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        sizeof name - 1, name);
    if (fullScreen) {
        // Set before the map so the manager sees the state when it first manages the window.
        const xcb_atom_t state = atom("_NET_WM_STATE_FULLSCREEN");
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window_, atom("_NET_WM_STATE"), XCB_ATOM_ATOM, 32, 1,
                            &state);
    }
    // Launched by the user now: a fresh time, so the manager focuses it.
    const std::uint32_t now = serverTime();
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window_, atom("_NET_WM_USER_TIME"), XCB_ATOM_CARDINAL, 32,
                        1, &now);
    xcb_map_window(connection_, window_);
    xcb_flush(connection_);
    // True once a MapNotify for window_ and a normal FocusIn on it have both been taken.
    return waitFor(&XClient::mappedAndFocused, kWaitMs);
}

void XClient::raiseWindow()
{
    // Under a window manager this request is redirected to it, which then decides the stacking.
    const std::uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(connection_, window_, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    xcb_flush(connection_);
}

bool XClient::focusedSince()
{
    // Drains first so FocusIn events queued since the last call count; the flag is cleared on
    // read, so two calls in a row give true then false unless focus came again.
    drain();
    const bool focused = focusedSince_;
    focusedSince_ = false;
    return focused;
}

std::uint32_t XClient::serverTime()
{
    // Cleared first so the time of an earlier PropertyNotify on the probe is not returned.
    stamp_.reset();
    // Appending zero bytes changes no content, yet the server still sends PropertyNotify carrying
    // its current time; 0 is returned past the deadline.
    xcb_change_property(connection_, XCB_PROP_MODE_APPEND, probe_, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 0, nullptr);
    xcb_flush(connection_);
    return waitFor(&XClient::propertyStamp, kWaitMs) ? *stamp_ : 0;
}

bool XClient::syncWithWindowManager()
{
    // A request the manager answers on a window of ours, behind every other.
    const xcb_window_t asking = xcb_generate_id(connection_);
    // Property events on this window let take() see the manager set _NET_FRAME_EXTENTS.
    const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, asking, root_, 0, 0, 10, 10, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
    xcb_client_message_event_t request{};
    request.response_type = XCB_CLIENT_MESSAGE;
    request.format = 32;
    request.window = asking;
    request.type = atom("_NET_REQUEST_FRAME_EXTENTS");
    // Sent to the root with the substructure masks, as EWMH asks of requests meant for the
    // manager.
    xcb_send_event(connection_, 0, root_, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&request));
    xcb_flush(connection_);
    // Cleared before the wait so only a frame-extents change seen from now on ends it.
    extentsSet_ = false;
    const bool answered = waitFor(&XClient::frameExtentsSet, kWaitMs);
    // Destroyed whether or not the manager answered.
    xcb_destroy_window(connection_, asking);
    xcb_flush(connection_);
    return answered;
}

xcb_window_t XClient::inputFocus()
{
    const Reply<xcb_get_input_focus_reply_t> reply(
        xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    return reply ? reply->focus : xcb_window_t{XCB_WINDOW_NONE};
}

// Asks for up to 64 32-bit units from offset 0; a missing property, a wrong type or a format other
// than 32 gives an empty vector.
std::vector<std::uint32_t> XClient::cardinals(xcb_window_t window, const char* property, xcb_atom_t type)
{
    const Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, window, atom(property), type, 0, 64), nullptr));
    if (!reply || reply->format != 32)
        return {};
    const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    // The value length is in bytes: three atoms are 12 bytes, so three values.
    return {values, values + xcb_get_property_value_length(reply.get()) / 4};
}

std::vector<xcb_atom_t> XClient::atoms(xcb_window_t window, const char* property)
{
    return cardinals(window, property, XCB_ATOM_ATOM);
}

std::vector<xcb_window_t> XClient::stacking()
{
    return cardinals(root_, "_NET_CLIENT_LIST_STACKING", XCB_ATOM_WINDOW);
}

bool XClient::above(xcb_window_t upper, xcb_window_t lower)
{
    const std::vector<xcb_window_t> order = stacking();
    const auto at = [&order](xcb_window_t w) { return std::find(order.begin(), order.end(), w); };
    // Compares positions in the bottom-to-top list; with {A, B, C}, above(C, A) is true, and a
    // window absent from the list makes it false.
    return at(upper) != order.end() && at(lower) != order.end() && at(upper) > at(lower);
}

std::vector<std::pair<xcb_window_t, std::uint32_t>> XClient::activationRequests()
{
    drain();
    // A copy of every request collected since construction; the list is never cleared.
    return activations_;
}

void XClient::drain()
{
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
        take(event);
        std::free(event);
    }
}

bool XClient::waitFor(bool (XClient::*seen)(const xcb_generic_event_t*), int deadlineMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(deadlineMs);
    for (;;) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
            take(event);
            // take() runs first, so the predicate reads flags already updated by this event.
            const bool done = (this->*seen)(event);
            std::free(event);
            if (done)
                return true;
        }
        // Remaining time is recomputed each round; a broken connection ends the wait at once.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !connected())
            return false;
        pollfd readable{xcb_get_file_descriptor(connection_), POLLIN, 0};
        ::poll(&readable, 1, static_cast<int>(left.count()));
    }
}

void XClient::take(const xcb_generic_event_t* event)
{
    // The high bit marks events sent with SendEvent; masking it treats them like the server's own.
    switch (event->response_type & 0x7f) {
    case XCB_MAP_NOTIFY:
        // Sticky: once a MapNotify for window_ is seen it stays true.
        mapped_ = mapped_ || reinterpret_cast<const xcb_map_notify_event_t*>(event)->window == window_;
        break;
    case XCB_FOCUS_IN: {
        const auto* focus = reinterpret_cast<const xcb_focus_in_event_t*>(event);
        // Grabs and ungrabs of the keyboard are no change of window.
        if (focus->event == window_ && focus->mode == XCB_NOTIFY_MODE_NORMAL && focus->detail != XCB_NOTIFY_DETAIL_POINTER)
            focused_ = focusedSince_ = true;
        break;
    }
    case XCB_FOCUS_OUT:
        // Clears focused_ whatever the mode, while focusedSince_ stays set until focusedSince
        // reads it.
        if (reinterpret_cast<const xcb_focus_out_event_t*>(event)->event == window_)
            focused_ = false;
        break;
    case XCB_CLIENT_MESSAGE: {
        const auto* message = reinterpret_cast<const xcb_client_message_event_t*>(event);
        if (message->type == activeWindow_)
            activations_.emplace_back(message->window, message->data.data32[1]);
        break;
    }
    case XCB_PROPERTY_NOTIFY: {
        const auto* property = reinterpret_cast<const xcb_property_notify_event_t*>(event);
        // The probe yields a timestamp, the root any change at all; other windows count only for
        // _NET_FRAME_EXTENTS.
        if (property->window == probe_)
            stamp_ = property->time;
        else if (property->window == root_)
            rootChanged_ = true;
        else if (property->atom == frameExtents_)
            extentsSet_ = true;
        break;
    }
    default: break;
    }
}

bool XClient::windowManagerRuns()
{
    // A manager that claims EWMH sets this WINDOW property on the root.
    return !cardinals(root_, "_NET_SUPPORTING_WM_CHECK", XCB_ATOM_WINDOW).empty();
}

bool XClient::waitForWindowManager()
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    while (!windowManagerRuns()) {
        // Cleared before each wait so only a root property change after the check wakes the loop,
        // which then checks again; one deadline covers all rounds.
        rootChanged_ = false;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !waitFor(&XClient::rootPropertyChanged, static_cast<int>(left.count())))
            return false;
    }
    return true;
}

bool XClient::rootPropertyChanged(const xcb_generic_event_t*)
{
    return rootChanged_;
}

bool XClient::mappedAndFocused(const xcb_generic_event_t*)
{
    return mapped_ && focused_;
}

bool XClient::propertyStamp(const xcb_generic_event_t*)
{
    return stamp_.has_value();
}

bool XClient::frameExtentsSet(const xcb_generic_event_t*)
{
    return extentsSet_;
}

bool XClient::waitUntilWindowsAreManaged()
{
    const xcb_window_t tried = xcb_generate_id(connection_);
    // No event mask: success is read from the property, not from events.
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, tried, root_, 0, 0, 10, 10, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    const xcb_atom_t wmState = atom("WM_STATE");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    bool managed = false;
    while (!managed && std::chrono::steady_clock::now() < deadline) {
        // Mapping a window that is already mapped does nothing.
        xcb_map_window(connection_, tried);
        xcb_flush(connection_);
        // The manager sets WM_STATE on a window once it manages it; the property's type is also
        // WM_STATE.
        managed = !cardinals(tried, "WM_STATE", wmState).empty();
        if (!managed) {
            pollfd readable{xcb_get_file_descriptor(connection_), POLLIN, 0};
            ::poll(&readable, 1, 20);
            // Keeps the event queue from growing while polling.
            drain();
        }
    }
    xcb_destroy_window(connection_, tried);
    xcb_flush(connection_);
    return managed;
}

PrivateWindowManager::~PrivateWindowManager()
{
    // pid_ stays -1 until start() forks, and is negative if the fork failed.
    if (pid_ <= 0)
        return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
}

bool PrivateWindowManager::start(XClient& eyes)
{
    // home_ was created with the object; without it openbox would read the user's own folders.
    if (!home_.isValid()) {
        std::fprintf(stderr, "no home could be made for openbox\n");
        return false;
    }
    // Made before the fork: the test may run threads, and the child only execs.
    const std::string home = home_.path().toStdString();
    const std::vector<std::string> folders{"HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"};
    std::vector<std::string> variables;
    // Copies the environment without the four folder variables, then sets each of them to the
    // private home.
    for (char** variable = environ; *variable; ++variable) {
        const std::string_view entry(*variable);
        const std::string_view name = entry.substr(0, entry.find('='));
        if (std::find(folders.begin(), folders.end(), name) == folders.end())
            variables.emplace_back(entry);
    }
    for (const std::string& folder : folders)
        variables.push_back(folder + "=" + home);
    // Pointers into the strings of variables, taken only after every push so none is moved.
    std::vector<char*> environment;
    for (std::string& variable : variables)
        environment.push_back(variable.data());
    environment.push_back(nullptr);
    char name[] = "openbox";
    char noSession[] = "--sm-disable";
    char* arguments[] = {name, noSession, nullptr};

    pid_ = ::fork();
    if (pid_ == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // Standard output goes to /dev/null while standard error stays; _exit(127) follows only
        // when exec fails.
        const int quiet = ::open("/dev/null", O_WRONLY);
        ::dup2(quiet, STDOUT_FILENO);
        ::execvpe(name, arguments, environment.data());
        ::_exit(127);
    }
    // Fails when the fork failed, the manager never claimed the screen, or it never managed a
    // window in time; pid_ is kept, so the destructor still ends the child.
    if (pid_ < 0 || !eyes.waitForWindowManager() || !eyes.waitUntilWindowsAreManaged()) {
        std::fprintf(stderr, "openbox did not take the screen (apt-get install openbox)\n");
        return false;
    }
    return true;
}

} // namespace mezamerun::test
