#include "x11_window_system.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>
#include <qpa/qplatformnativeinterface.h>

#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <poll.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <string_view>
#include <vector>

namespace mezamerun::desktop {
namespace {

// No answer from the X server is waited for longer than this: a server or
// compositor that hangs must not stall the alarm.
constexpr std::chrono::milliseconds kAnswerDeadline{250};

using Clock = std::chrono::steady_clock;

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <class T>
using Reply = std::unique_ptr<T, FreeDeleter>;

} // namespace

// The program's own line to the X server. Only the GUI thread uses it, and
// nothing else reads from it, so every wait on it can have a deadline.
class X11WindowSystem::Line {
public:
    Line()
    {
        connection_ = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(connection_))
            return;
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        // A window never shown, whose property changes only this line hears.
        stamp_ = xcb_generate_id(connection_);
        const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, stamp_, screen->root, -1, -1, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
        root_ = screen->root;
        protocols_ = atom("WM_PROTOCOLS");
        takeFocus_ = atom("WM_TAKE_FOCUS");
        activeWindow_ = atom("_NET_ACTIVE_WINDOW");
    }
    ~Line() { xcb_disconnect(connection_); }
    Line(const Line&) = delete;
    Line& operator=(const Line&) = delete;

    bool usable() const { return !xcb_connection_has_error(connection_); }

    std::optional<std::uint32_t> timeNow()
    {
        // Appending nothing changes nothing, yet the server stamps the notice of it.
        const xcb_void_cookie_t change = xcb_change_property(connection_, XCB_PROP_MODE_APPEND, stamp_,
                                                             XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 0, nullptr);
        xcb_flush(connection_);
        const Clock::time_point deadline = Clock::now() + kAnswerDeadline;
        do {
            while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
                const Reply<xcb_generic_event_t> owned(event);
                if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
                    continue;
                const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event);
                // This change's, not an earlier one's whose deadline had passed.
                if (notify->window == stamp_ && notify->sequence == static_cast<std::uint16_t>(change.sequence))
                    return notify->time;
            }
        } while (waitForData(deadline));
        return std::nullopt;
    }

    // Whether the window's protocols could be read, and without take-focus written back.
    bool dropTakeFocus(std::uint32_t window)
    {
        if (protocols_ == XCB_ATOM_NONE || takeFocus_ == XCB_ATOM_NONE)
            return false;
        std::vector<xcb_atom_t> kept;
        const Clock::time_point deadline = Clock::now() + kAnswerDeadline;
        // The toolkit's own line made the window and set its protocols: read
        // until they have reached the server.
        for (;;) {
            const auto cookie = xcb_get_property(connection_, 0, window, protocols_, XCB_ATOM_ATOM, 0, 32);
            Reply<xcb_get_property_reply_t> reply(replyOf<xcb_get_property_reply_t>(cookie.sequence, deadline));
            if (!reply)
                return false;
            const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
            const int count = xcb_get_property_value_length(reply.get()) / static_cast<int>(sizeof(xcb_atom_t));
            if (count > 0) {
                std::copy_if(atoms, atoms + count, std::back_inserter(kept),
                             [this](xcb_atom_t a) { return a != takeFocus_; });
                break;
            }
            if (Clock::now() > deadline)
                return false;
        }
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, protocols_, XCB_ATOM_ATOM, 32,
                            static_cast<std::uint32_t>(kept.size()), kept.data());
        // Answered, the change is made on the server: before the toolkit's line maps the window.
        Reply<xcb_get_input_focus_reply_t> done(
            replyOf<xcb_get_input_focus_reply_t>(xcb_get_input_focus(connection_).sequence, deadline));
        return done != nullptr;
    }

    // _NET_ACTIVE_WINDOW from an application: a window manager that keeps
    // the focus from windows nobody asked for compares `time` with the
    // user's last input elsewhere. Nothing is waited for.
    void askToActivate(std::uint32_t window, std::uint32_t time)
    {
        if (activeWindow_ == XCB_ATOM_NONE)
            return;
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = activeWindow_;
        event.data.data32[0] = 1; // from an application
        event.data.data32[1] = time;
        xcb_send_event(connection_, 0, root_, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&event));
        xcb_flush(connection_);
    }

private:
    xcb_atom_t atom(std::string_view name)
    {
        const auto cookie = xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(name.size()), name.data());
        const Reply<xcb_intern_atom_reply_t> reply(
            replyOf<xcb_intern_atom_reply_t>(cookie.sequence, Clock::now() + kAnswerDeadline));
        return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    }

    template <class T>
    T* replyOf(unsigned int sequence, Clock::time_point deadline)
    {
        xcb_flush(connection_);
        do {
            void* reply = nullptr;
            xcb_generic_error_t* error = nullptr;
            if (xcb_poll_for_reply(connection_, sequence, &reply, &error)) {
                std::free(error);
                return static_cast<T*>(reply);
            }
        } while (waitForData(deadline));
        return nullptr;
    }

    // Until the server says something or the deadline passes; false then.
    bool waitForData(Clock::time_point deadline)
    {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0 || xcb_connection_has_error(connection_))
            return false;
        pollfd readable{xcb_get_file_descriptor(connection_), POLLIN, 0};
        return ::poll(&readable, 1, static_cast<int>(left)) > 0;
    }

    xcb_connection_t* connection_ = nullptr;
    xcb_window_t stamp_ = XCB_WINDOW_NONE;
    xcb_window_t root_ = XCB_WINDOW_NONE;
    xcb_atom_t protocols_ = XCB_ATOM_NONE;
    xcb_atom_t takeFocus_ = XCB_ATOM_NONE;
    xcb_atom_t activeWindow_ = XCB_ATOM_NONE;
};

namespace {

using SetTime = void (*)(QScreen*, xcb_timestamp_t);

void setToolkitTime(const char* which, std::uint32_t time)
{
    QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
    if (!native)
        return;
    // Handed out as a function of no arguments, whatever it takes.
    auto function = reinterpret_cast<void (*)()>(native->nativeResourceFunctionForScreen(which));
    if (function)
        reinterpret_cast<SetTime>(function)(QGuiApplication::primaryScreen(), time);
}

} // namespace

std::unique_ptr<X11WindowSystem> X11WindowSystem::connectIfOnX()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto line = std::make_unique<Line>();
    if (!line->usable())
        return nullptr;
    return std::unique_ptr<X11WindowSystem>(new X11WindowSystem(std::move(line)));
}

X11WindowSystem::X11WindowSystem(std::unique_ptr<Line> line) : line_(std::move(line)) {}

X11WindowSystem::~X11WindowSystem() = default;

void X11WindowSystem::takeTimeOfNow()
{
    const std::optional<std::uint32_t> now = line_->timeNow();
    if (!now)
        return; // the toolkit's own time, as it would have been
    // The time the toolkit stamps its requests with, and the one it gives
    // a window it shows as the user's last action in it.
    setToolkitTime("setapptime", *now);
    setToolkitTime("setappusertime", *now);
}

void X11WindowSystem::refuseKeyboard(QWindow& window)
{
    // The toolkit says "no input" for such a window, yet offers it take-focus
    // messages, which some desktops answer by handing it the keyboard.
    if (auto* x = qGuiApp->nativeInterface<QNativeInterface::QX11Application>())
        xcb_flush(x->connection());
    line_->dropTakeFocus(static_cast<std::uint32_t>(window.winId()));
}

void X11WindowSystem::requestActivation(QWindow& window, std::uint32_t time)
{
    line_->askToActivate(static_cast<std::uint32_t>(window.winId()), time);
}

} // namespace mezamerun::desktop
