#include "desktop_notification.h"

#include "notification_message.h"

#include "core/application_title.h"
#include "power/bus_worker.h"
#include "power/timed_bus_connection.h"

#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

namespace mezamerun::notify {
namespace {

using power::BusAnswer;
using power::BusSlot;
using power::MessagePtr;
using power::TimedBusConnection;

constexpr const char* kDefaultAction = "default";
constexpr const char* kOpenLabel = "開く";

// Notify(app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout).
MessagePtr notifyMessage(const core::AlarmNotice& notice, std::uint32_t replaces)
{
    return notificationMessage({.summary = notice.summary,
                                .body = notice.body,
                                .replaces = replaces,
                                .urgency = NotificationContent::Urgency::Critical,
                                .resident = true,
                                .neverExpires = true,
                                .actions = {{kDefaultAction, kOpenLabel}}});
}

MessagePtr closeMessage(std::uint32_t id)
{
    MessagePtr message(dbus_message_new_method_call(kService, kPath, kInterface, "CloseNotification"));
    const dbus_uint32_t which = id;
    if (message && !dbus_message_append_args(message.get(), DBUS_TYPE_UINT32, &which, DBUS_TYPE_INVALID))
        return nullptr;
    if (message)
        dbus_message_set_auto_start(message.get(), FALSE);
    return message;
}

// A signal's (id, text) arguments, as ActionInvoked and ActivationToken carry them.
std::optional<std::pair<std::uint32_t, std::string>> idAndText(DBusMessage* signal, const char* member)
{
    if (!dbus_message_is_signal(signal, kInterface, member))
        return std::nullopt;
    dbus_uint32_t id = 0;
    const char* text = nullptr;
    if (!dbus_message_get_args(signal, nullptr, DBUS_TYPE_UINT32, &id, DBUS_TYPE_STRING, &text, DBUS_TYPE_INVALID))
        return std::nullopt;
    return std::pair{static_cast<std::uint32_t>(id), std::string(text)};
}

} // namespace

struct DesktopNotification::Shared {
    Shared(std::string theBus, NotificationTiming theTiming) : bus(std::move(theBus)), timing(theTiming) {}

    const std::string bus;
    const NotificationTiming timing;

    std::mutex mutex;
    std::optional<core::AlarmNotice> wanted; // guarded by mutex
    std::uint64_t wishes = 0;                // changes of `wanted`; guarded by mutex

    std::mutex openedMutex; // held while the answer runs, so it can be taken away
    Opened opened;          // guarded by openedMutex

    void tellOpened(const std::string& token)
    {
        const std::lock_guard lock(openedMutex);
        if (opened)
            opened(token);
    }
};

namespace {

// The bus thread's view of the service: what it shows of ours, and the
// activation token that came for it ahead of its action.
class NoticeKeeper {
public:
    explicit NoticeKeeper(BusSlot& bus) : bus_(bus) {}

    // Brings the service in line with `wanted`: one call, answered, refused
    // or lost here. A late answer is dropped with its call.
    void bringInLine(const std::optional<core::AlarmNotice>& wanted, std::chrono::milliseconds timeout,
                     const std::atomic<bool>* abandon)
    {
        const core::NoticeCall call = core::nextNoticeCall(wanted, server_);
        if (call == core::NoticeCall::None)
            return;
        std::string problem;
        TimedBusConnection* connection = bus_.connection(problem);
        if (!connection)
            return; // no bus: the notice goes out when one comes
        if (generation_ != bus_.generation()) {
            generation_ = bus_.generation();
            connection->keepSignals(kService, kInterface);
        }
        if (call == core::NoticeCall::Close) {
            MessagePtr message = closeMessage(server_.id);
            server_ = {};
            if (message)
                finish(connection->call(message.get(), timeout, abandon));
            return;
        }
        MessagePtr message = notifyMessage(*wanted, call == core::NoticeCall::Replace ? server_.id : 0);
        if (!message)
            return;
        const BusAnswer answer = connection->call(message.get(), timeout, abandon);
        dbus_uint32_t id = 0;
        if (answer.kind == BusAnswer::Kind::Reply &&
            dbus_message_get_args(answer.reply.get(), nullptr, DBUS_TYPE_UINT32, &id, DBUS_TYPE_INVALID) && id != 0) {
            server_ = {wanted, id};
            return;
        }
        // Not shown, or shown where we cannot name it: the service's next
        // start, or the next change of the notice, asks again. A notice it
        // showed before keeps its number, so that it is still replaced or
        // withdrawn, never left behind.
        server_.shown.reset();
        finish(answer);
    }

    // The service came, went or restarted: what it showed of ours is gone.
    void serviceChanged() { server_ = {}; }
    // Our connection ended; the service may still show the notice: it is
    // sent again, in its place, on the next connection.
    void connectionLost() { server_.shown.reset(); }

    // The user chose our notification: its token, if one came first.
    std::optional<std::string> opened(DBusMessage* signal)
    {
        if (const auto token = idAndText(signal, "ActivationToken")) {
            if (token->first == server_.id && server_.id != 0)
                token_ = token->second;
            return std::nullopt;
        }
        const auto action = idAndText(signal, "ActionInvoked");
        if (!action || action->first != server_.id || server_.id == 0 || action->second != kDefaultAction)
            return std::nullopt;
        return std::exchange(token_, {});
    }

    bool showing() const { return server_.id != 0; }

private:
    // A connection that fell silent or ended is given up, so nothing of it
    // stays queued; the next call opens a new one.
    void finish(const BusAnswer& answer)
    {
        if (answer.kind == BusAnswer::Kind::Lost ||
            (answer.kind == BusAnswer::Kind::NoAnswer && bus_.current() && !bus_.current()->busAnswered()))
            bus_.drop();
    }

    BusSlot& bus_;
    core::NoticeOnServer server_;
    std::uint64_t generation_ = 0;
    std::string token_;
};

} // namespace

// The bus thread's work: each change of the notice wanted, each start or end
// of the service or of the bus, each choice of the notification by the user.
void DesktopNotification::serve(Shared& shared, power::BusWorker::Inbox& inbox)
{
    BusSlot bus(shared.bus, "session bus", {kService}, inbox.newsFd());
    NoticeKeeper keeper(bus);
    std::optional<core::AlarmNotice> wanted;
    std::uint64_t handled = 0;
    std::vector<int> readable;
    do {
        bool again = false;
        do {
            // Before the owner's wishes are read: a wait on the bus below is
            // woken by later ones only.
            inbox.takeNews();
            if (bus.socketAppeared()) {
                keeper.connectionLost();
                again = true;
            }
            if (TimedBusConnection* connection = bus.current()) {
                connection->pump();
                if (!connection->takeChangedNames().empty()) {
                    keeper.serviceChanged();
                    again = true;
                }
                for (const MessagePtr& signal : connection->takeSignals())
                    if (const std::optional<std::string> token = keeper.opened(signal.get()))
                        shared.tellOpened(*token);
                if (!connection->connected()) {
                    bus.drop();
                    keeper.connectionLost();
                    again = true;
                }
            }
            {
                const std::lock_guard lock(shared.mutex);
                if (shared.wishes != handled) {
                    handled = shared.wishes;
                    wanted = shared.wanted;
                    again = true;
                }
            }
            if (std::exchange(again, false) && !inbox.ending().load())
                keeper.bringInLine(wanted, shared.timing.answer, &inbox.ending());
        } while (bus.current() && bus.current()->hasNews() && !inbox.ending().load());
        readable.clear();
        if (bus.current() && bus.current()->fd() >= 0)
            readable.push_back(bus.current()->fd());
        if (bus.socketWatch() >= 0)
            readable.push_back(bus.socketWatch());
    } while (inbox.wait(readable, bus.retryAt()));
    // The program ends: a notice left behind would stay on the lock screen.
    if (keeper.showing())
        keeper.bringInLine(std::nullopt, shared.timing.close, nullptr);
}

DesktopNotification::DesktopNotification(std::string sessionBus, NotificationTiming timing)
    : shared_(std::make_shared<Shared>(std::move(sessionBus), timing))
{
}

DesktopNotification::~DesktopNotification()
{
    onOpened(nullptr);
    worker_.reset();
}

void DesktopNotification::show(const std::optional<core::AlarmNotice>& notice)
{
    {
        const std::lock_guard lock(shared_->mutex);
        if (shared_->wanted == notice)
            return;
        shared_->wanted = notice;
        ++shared_->wishes;
    }
    changed();
}

void DesktopNotification::onOpened(Opened opened)
{
    const std::lock_guard lock(shared_->openedMutex);
    shared_->opened = std::move(opened);
}

void DesktopNotification::changed()
{
    if (shared_->bus.empty())
        return;
    // Started at the first notice: a night without a ring has no thread for it.
    if (!worker_) {
        worker_ = std::make_unique<power::BusWorker>(
            "mezamerun-note", [shared = shared_](power::BusWorker::Inbox& inbox) { serve(*shared, inbox); },
            shared_->timing.end);
    }
    worker_->notify();
}

} // namespace mezamerun::notify
