#include "timed_bus_connection.h"

#include <algorithm>
#include <utility>

namespace mezamerun::power {
namespace {

// How often a wait on the bus looks up to see whether the caller stops waiting.
constexpr std::chrono::milliseconds kPollStep{50};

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

const char* problemKind(const BusAnswer& answer)
{
    switch (answer.kind) {
    case BusAnswer::Kind::Reply:
        return "bad-answer"; // a reply that held not what was asked for
    case BusAnswer::Kind::Error:
        return answer.errorName == DBUS_ERROR_SERVICE_UNKNOWN || answer.errorName == DBUS_ERROR_NAME_HAS_NO_OWNER
                   ? "absent"
                   : "refused";
    case BusAnswer::Kind::NoAnswer:
        return "no-answer";
    case BusAnswer::Kind::Lost:
        return "lost";
    case BusAnswer::Kind::Abandoned:
        return "abandoned";
    }
    return "lost";
}

TimedBusConnection::TimedBusConnection(DBusConnection* connection, DBusPendingCall* hello)
    : connection_(connection), hello_(hello)
{
    // Signals are read by whichever wait comes first, a call's or pump()'s;
    // the filter keeps the news for the owner either way.
    dbus_connection_add_filter(connection_, &TimedBusConnection::filter, this, nullptr);
}

TimedBusConnection::~TimedBusConnection()
{
    dbus_connection_remove_filter(connection_, &TimedBusConnection::filter, this);
    dbus_pending_call_cancel(hello_);
    dbus_pending_call_unref(hello_);
    dbus_connection_close(connection_);
    dbus_connection_unref(connection_);
}

std::unique_ptr<TimedBusConnection> TimedBusConnection::open(const std::string& address, std::string& problem)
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
    return std::unique_ptr<TimedBusConnection>(new TimedBusConnection(connection, greeting));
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
    while (!dbus_pending_call_get_completed(pending)) {
        if (abandon && abandon->load()) {
            answer.kind = BusAnswer::Kind::Abandoned;
            answer.problem = "given up";
            break;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - BusClock::now());
        if (left.count() <= 0)
            break;
        if (!dbus_connection_read_write_dispatch(connection_, static_cast<int>(std::min(left, kPollStep).count())))
            break; // disconnected: libdbus completes the call with an error, read below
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
    return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
}

void TimedBusConnection::watchName(const std::string& name)
{
    std::string rule = "type='signal',sender='" DBUS_SERVICE_DBUS "',interface='" DBUS_INTERFACE_DBUS
                       "',member='NameOwnerChanged',arg0='";
    rule += name;
    rule += '\'';
    MessagePtr match(dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS, "AddMatch"));
    const char* text = rule.c_str();
    if (match && dbus_message_append_args(match.get(), DBUS_TYPE_STRING, &text, DBUS_TYPE_INVALID)) {
        dbus_message_set_no_reply(match.get(), TRUE);
        dbus_connection_send(connection_, match.get(), nullptr);
    }
}

std::vector<std::string> TimedBusConnection::takeChangedNames() { return std::exchange(changedNames_, {}); }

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

BusSlot::BusSlot(std::string address, std::string name, std::vector<std::string> watched)
    : address_(std::move(address)), name_(std::move(name)), watched_(std::move(watched))
{
}

TimedBusConnection* BusSlot::connection(std::string& problem)
{
    if (connection_)
        return connection_.get();
    if (address_.empty()) {
        problem = "no " + name_;
        return nullptr;
    }
    std::string why;
    connection_ = TimedBusConnection::open(address_, why);
    if (!connection_) {
        problem = "no " + name_ + " (" + why + ")";
        return nullptr;
    }
    ++generation_;
    for (const std::string& name : watched_)
        connection_->watchName(name);
    return connection_.get();
}

} // namespace mezamerun::power
