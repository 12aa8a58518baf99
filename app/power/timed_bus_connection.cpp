#include "timed_bus_connection.h"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <utility>

namespace mezamerun::power {
namespace {

// How often a wait on the bus looks up to see whether the caller stops
// waiting, where no descriptor says so.
constexpr std::chrono::milliseconds kPollStep{50};
// A bus binds its socket, then listens: a connection refused in between is
// tried again every kBusStartStep for kBusStartGrace after the socket came.
constexpr std::chrono::milliseconds kBusStartStep{50};
constexpr std::chrono::milliseconds kBusStartGrace{2000};

std::string secondsText(std::chrono::milliseconds duration)
{
    const auto tenths = (duration.count() + 50) / 100;
    std::string text = std::to_string(tenths / 10);
    if (tenths % 10 != 0) {
        text += '.';
        text += std::to_string(tenths % 10);
    }
    text += " s";
    return text;
}

} // namespace

BusProblemKind problemKind(const BusAnswer& answer)
{
    switch (answer.kind) {
    case BusAnswer::Kind::Reply:
        return BusProblemKind::BadAnswer;
    case BusAnswer::Kind::Error:
        return answer.errorName == DBUS_ERROR_SERVICE_UNKNOWN || answer.errorName == DBUS_ERROR_NAME_HAS_NO_OWNER
                   ? BusProblemKind::Absent
                   : BusProblemKind::Refused;
    case BusAnswer::Kind::NoAnswer:
        return BusProblemKind::NoAnswer;
    case BusAnswer::Kind::Lost:
        return BusProblemKind::Lost;
    case BusAnswer::Kind::Abandoned:
        return BusProblemKind::Abandoned;
    }
    return BusProblemKind::Lost;
}

TimedBusConnection::TimedBusConnection(DBusConnection* connection, DBusPendingCall* hello, int wakeFd)
    : connection_(connection), hello_(hello), wakeFd_(wakeFd)
{
    // Signals are read by whichever wait comes first, a call's or pump()'s;
    // the filter keeps the news for the owner either way.
    dbus_connection_add_filter(connection_, &TimedBusConnection::filter, this, nullptr);
    // A call waits on what libdbus says it needs: only readable while it
    // waits for the bus (a socket that can always be written would wake it
    // at once), writable too while it has something to send.
    if (!dbus_connection_set_watch_functions(connection_, &TimedBusConnection::addWatch,
                                             &TimedBusConnection::removeWatch, [](DBusWatch*, void*) {}, this,
                                             nullptr))
        watches_.clear();
}

TimedBusConnection::~TimedBusConnection()
{
    dbus_connection_set_watch_functions(connection_, nullptr, nullptr, nullptr, nullptr, nullptr);
    dbus_connection_remove_filter(connection_, &TimedBusConnection::filter, this);
    dbus_pending_call_cancel(hello_);
    dbus_pending_call_unref(hello_);
    dbus_connection_close(connection_);
    dbus_connection_unref(connection_);
}

std::unique_ptr<TimedBusConnection> TimedBusConnection::open(const std::string& address, std::string& problem,
                                                             int wakeFd)
{
    DBusError error;
    dbus_error_init(&error);
    DBusConnection* connection = dbus_connection_open_private(address.c_str(), &error);
    if (!connection) {
        problem = error.message ? error.message : "cannot connect";
        dbus_error_free(&error);
        return nullptr;
    }
    // Losing the bus must end this connection, never the program.
    dbus_connection_set_exit_on_disconnect(connection, FALSE);
    // A bus takes no other call before Hello. Its answer is not waited for:
    // the calls that follow wait for their own, which come after it.
    MessagePtr hello(dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS, "Hello"));
    DBusPendingCall* greeting = nullptr;
    if (!hello || !dbus_connection_send_with_reply(connection, hello.get(), &greeting, DBUS_TIMEOUT_INFINITE) ||
        !greeting) {
        problem = "cannot greet the bus";
        dbus_connection_close(connection);
        dbus_connection_unref(connection);
        return nullptr;
    }
    return std::unique_ptr<TimedBusConnection>(new TimedBusConnection(connection, greeting, wakeFd));
}

BusAnswer TimedBusConnection::call(DBusMessage* message, std::chrono::milliseconds timeout,
                                   const std::atomic<bool>* abandon)
{
    const BusClock::time_point deadline = BusClock::now() + timeout;
    BusAnswer answer;
    DBusPendingCall* pending = nullptr;
    // libdbus's own timeout is not used: it is only looked at while we pump.
    if (!dbus_connection_send_with_reply(connection_, message, &pending, DBUS_TIMEOUT_INFINITE) || !pending) {
        answer.kind = BusAnswer::Kind::Lost;
        answer.problem = "the bus closed the connection";
        return answer;
    }

    answer.kind = BusAnswer::Kind::NoAnswer;
    answer.problem = "no answer within " + secondsText(timeout);
    // Once the wake descriptor has news, it is left for its owner to read,
    // and `abandon` is looked at every step, as where there is no such descriptor.
    bool lookOften = abandon && (wakeFd_ < 0 || watches_.empty());
    while (!dbus_pending_call_get_completed(pending)) {
        if (abandon && abandon->load()) {
            answer.kind = BusAnswer::Kind::Abandoned;
            answer.problem = "given up";
            break;
        }
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - BusClock::now());
        if (left.count() <= 0)
            break;
        pump();
        // Disconnected: libdbus completes the call with an error, read below.
        if (dbus_pending_call_get_completed(pending) || !connected())
            break;
        if (waitForTraffic(lookOften ? std::min(left, kPollStep) : left, abandon && !lookOften))
            lookOften = true;
    }

    if (dbus_pending_call_get_completed(pending)) {
        answer.reply.reset(dbus_pending_call_steal_reply(pending));
        if (answer.reply && dbus_message_get_type(answer.reply.get()) == DBUS_MESSAGE_TYPE_ERROR) {
            DBusError error;
            dbus_error_init(&error);
            dbus_set_error_from_message(&error, answer.reply.get());
            answer.errorName = error.name ? error.name : "";
            answer.problem = answer.errorName + (error.message ? std::string(": ") + error.message : "");
            dbus_error_free(&error);
            answer.kind = dbus_connection_get_is_connected(connection_) ? BusAnswer::Kind::Error
                                                                         : BusAnswer::Kind::Lost;
            if (answer.kind == BusAnswer::Kind::Lost)
                answer.problem = "the bus closed the connection";
            answer.reply.reset();
        } else if (answer.reply) {
            answer.kind = BusAnswer::Kind::Reply;
            answer.problem.clear();
        }
    } else {
        // An answer coming after this is dropped, with any file it carries.
        dbus_pending_call_cancel(pending);
        if (!dbus_connection_get_is_connected(connection_)) {
            answer.kind = BusAnswer::Kind::Lost;
            answer.problem = "the bus closed the connection";
        }
    }
    dbus_pending_call_unref(pending);
    return answer;
}

DBusHandlerResult TimedBusConnection::filter(DBusConnection*, DBusMessage* message, void* self)
{
    if (dbus_message_is_signal(message, DBUS_INTERFACE_DBUS, "NameOwnerChanged")) {
        const char* name = nullptr;
        const char* before = nullptr;
        const char* after = nullptr;
        if (dbus_message_get_args(message, nullptr, DBUS_TYPE_STRING, &name, DBUS_TYPE_STRING, &before,
                                  DBUS_TYPE_STRING, &after, DBUS_TYPE_INVALID))
            static_cast<TimedBusConnection*>(self)->changedNames_.emplace_back(name);
        return DBUS_HANDLER_RESULT_HANDLED;
    }
    auto* connection = static_cast<TimedBusConnection*>(self);
    const char* interface = dbus_message_get_interface(message);
    if (dbus_message_get_type(message) == DBUS_MESSAGE_TYPE_SIGNAL && interface &&
        std::find(connection->keptInterfaces_.begin(), connection->keptInterfaces_.end(), interface) !=
            connection->keptInterfaces_.end()) {
        connection->signals_.emplace_back(dbus_message_ref(message));
        return DBUS_HANDLER_RESULT_HANDLED;
    }
    return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
}

dbus_bool_t TimedBusConnection::addWatch(DBusWatch* watch, void* self)
{
    static_cast<TimedBusConnection*>(self)->watches_.push_back(watch);
    return TRUE;
}

void TimedBusConnection::removeWatch(DBusWatch* watch, void* self)
{
    std::erase(static_cast<TimedBusConnection*>(self)->watches_, watch);
}

bool TimedBusConnection::waitForTraffic(std::chrono::milliseconds timeout, bool wake)
{
    if (watches_.empty()) {
        // libdbus could not say what it waits on: it waits itself.
        dbus_connection_read_write(connection_, static_cast<int>(timeout.count()));
        return false;
    }
    std::vector<pollfd> watched;
    for (DBusWatch* watch : watches_) {
        if (!dbus_watch_get_enabled(watch))
            continue;
        const unsigned int flags = dbus_watch_get_flags(watch);
        const short events = static_cast<short>(((flags & DBUS_WATCH_READABLE) != 0 ? POLLIN : 0) |
                                                ((flags & DBUS_WATCH_WRITABLE) != 0 ? POLLOUT : 0));
        watched.push_back({dbus_watch_get_unix_fd(watch), events, 0});
    }
    const std::size_t wakeAt = watched.size();
    if (wake)
        watched.push_back({wakeFd_, POLLIN, 0});
    const int ready = ::poll(watched.data(), watched.size(), static_cast<int>(timeout.count()));
    return ready > 0 && wake && (watched[wakeAt].revents & POLLIN) != 0;
}

void TimedBusConnection::watchName(const std::string& name)
{
    std::string rule = "type='signal',sender='" DBUS_SERVICE_DBUS "',interface='" DBUS_INTERFACE_DBUS
                       "',member='NameOwnerChanged',arg0='";
    rule += name;
    rule += '\'';
    addMatch(rule);
}

// Nothing waits for the bus's answer: a match it refused only costs the news.
void TimedBusConnection::addMatch(const std::string& rule)
{
    MessagePtr match(dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS, "AddMatch"));
    const char* text = rule.c_str();
    if (match && dbus_message_append_args(match.get(), DBUS_TYPE_STRING, &text, DBUS_TYPE_INVALID)) {
        dbus_message_set_no_reply(match.get(), TRUE);
        dbus_connection_send(connection_, match.get(), nullptr);
    }
}

std::vector<std::string> TimedBusConnection::takeChangedNames() { return std::exchange(changedNames_, {}); }

void TimedBusConnection::keepSignals(const std::string& sender, const std::string& interface)
{
    keptInterfaces_.push_back(interface);
    addMatch("type='signal',sender='" + sender + "',interface='" + interface + "'");
}

std::vector<MessagePtr> TimedBusConnection::takeSignals() { return std::exchange(signals_, {}); }

void TimedBusConnection::pump()
{
    dbus_connection_read_write(connection_, 0);
    while (dbus_connection_dispatch(connection_) == DBUS_DISPATCH_DATA_REMAINS) {
    }
}

int TimedBusConnection::fd() const
{
    int fd = -1;
    return dbus_connection_get_unix_fd(connection_, &fd) ? fd : -1;
}

BusSlot::BusSlot(std::string address, std::string name, std::vector<std::string> watched, int wakeFd)
    : address_(std::move(address)), name_(std::move(name)), watched_(std::move(watched)), wakeFd_(wakeFd)
{
}

BusSlot::~BusSlot() { endSocketWatch(); }

TimedBusConnection* BusSlot::connection(std::string& problem)
{
    if (connection_)
        return connection_.get();
    if (address_.empty()) {
        problem = "no " + name_;
        return nullptr;
    }
    std::string why;
    connection_ = TimedBusConnection::open(address_, why, wakeFd_);
    if (!connection_) {
        problem = "no " + name_ + " (" + why + ")";
        watchForSocket();
        const BusClock::time_point now = BusClock::now();
        if (socketWatch_ < 0 && appearedAt_ && now - *appearedAt_ < kBusStartGrace)
            retryAt_ = now + kBusStartStep;
        return nullptr;
    }
    endSocketWatch();
    appearedAt_.reset();
    ++generation_;
    for (const std::string& name : watched_)
        connection_->watchName(name);
    return connection_.get();
}

namespace {

// The socket of a bus at a plain `unix:path=` address; empty for any other.
std::string socketPath(const std::string& address)
{
    constexpr std::string_view kPrefix = "unix:path=";
    if (!address.starts_with(kPrefix) || address.find_first_of(";,") != std::string::npos)
        return {};
    return address.substr(kPrefix.size());
}

bool exists(const std::string& path)
{
    std::error_code error;
    return std::filesystem::exists(path, error);
}

} // namespace

void BusSlot::watchForSocket()
{
    const std::string socket = socketPath(address_);
    if (socketWatch_ >= 0 || socket.empty() || exists(socket))
        return;
    socketWatch_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (socketWatch_ < 0)
        return;
    const std::string folder = std::filesystem::path(socket).parent_path().string();
    if (::inotify_add_watch(socketWatch_, folder.c_str(), IN_CREATE | IN_MOVED_TO) < 0) {
        endSocketWatch(); // no folder to watch: the clock decides
    } else if (exists(socket)) {
        // The bus came meanwhile: as if the watch had seen it.
        endSocketWatch();
        appearedAt_ = BusClock::now();
    }
}

bool BusSlot::socketAppeared()
{
    if (retryAt_ && BusClock::now() >= *retryAt_) {
        retryAt_.reset();
        return true;
    }
    if (socketWatch_ < 0)
        return false;
    alignas(inotify_event) char events[4096];
    while (::read(socketWatch_, events, sizeof events) > 0) {
    }
    if (!exists(socketPath(address_)))
        return false;
    endSocketWatch();
    appearedAt_ = BusClock::now();
    return true;
}

void BusSlot::endSocketWatch()
{
    if (socketWatch_ >= 0)
        ::close(socketWatch_);
    socketWatch_ = -1;
}

} // namespace mezamerun::power
