#include "desktop_inhibitors.h"

#include "core/application_title.h"

namespace mezamerun::power {
namespace {

constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kPowerPath = "/org/freedesktop/PowerManagement/Inhibit";
constexpr const char* kPowerInterface = "org.freedesktop.PowerManagement.Inhibit";

// The portal's flag that keeps the machine from suspending (4). Not the
// idle flag (8): the screen may blank and lock overnight as the user set it,
// and it is lit again at the alarm.
constexpr dbus_uint32_t kSuspend = 4;

// Inhibit(s window, u flags, a{sv} options) with no parent window and the reason as the only option.
MessagePtr portalInhibit(const char* why)
{
    MessagePtr call(
        dbus_message_new_method_call(kPortalService, kPortalPath, "org.freedesktop.portal.Inhibit", "Inhibit"));
    if (!call)
        return nullptr;
    const char* window = "";
    const char* key = "reason";
    DBusMessageIter arguments;
    DBusMessageIter options;
    DBusMessageIter entry;
    DBusMessageIter value;
    dbus_message_iter_init_append(call.get(), &arguments);
    const bool built =
        dbus_message_iter_append_basic(&arguments, DBUS_TYPE_STRING, &window) &&
        dbus_message_iter_append_basic(&arguments, DBUS_TYPE_UINT32, &kSuspend) &&
        dbus_message_iter_open_container(&arguments, DBUS_TYPE_ARRAY, "{sv}", &options) &&
        dbus_message_iter_open_container(&options, DBUS_TYPE_DICT_ENTRY, nullptr, &entry) &&
        dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &key) &&
        dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, "s", &value) &&
        dbus_message_iter_append_basic(&value, DBUS_TYPE_STRING, &why) &&
        dbus_message_iter_close_container(&entry, &value) && dbus_message_iter_close_container(&options, &entry) &&
        dbus_message_iter_close_container(&arguments, &options);
    return built ? std::move(call) : nullptr;
}

MessagePtr powerInhibit(const char* why)
{
    MessagePtr call(dbus_message_new_method_call(kPowerService, kPowerPath, kPowerInterface, "Inhibit"));
    const char* application = core::kApplicationTitle;
    if (!call || !dbus_message_append_args(call.get(), DBUS_TYPE_STRING, &application, DBUS_TYPE_STRING, &why,
                                           DBUS_TYPE_INVALID))
        return nullptr;
    return call;
}

// The single argument of a reply, of the given type.
template <typename Value>
bool readAnswer(const BusAnswer& answer, int type, Value& value)
{
    DBusError error;
    dbus_error_init(&error);
    const bool read = dbus_message_get_args(answer.reply.get(), &error, type, &value, DBUS_TYPE_INVALID);
    dbus_error_free(&error);
    return read;
}

} // namespace

std::optional<DesktopInhibition> inhibitDesktop(BusSlot& sessionBus, const char* why,
                                                std::chrono::milliseconds timeout, const std::atomic<bool>& abandon,
                                                BusProblem& problem)
{
    TimedBusConnection* bus = sessionBus.connection(problem.words);
    if (!bus) {
        problem.kind = sessionBus.awaitsSocket() ? BusProblemKind::NoBusYet : BusProblemKind::NoBus;
        return std::nullopt;
    }

    std::string portalProblem;
    {
        const MessagePtr call = portalInhibit(why);
        if (!call) {
            problem = {BusProblemKind::NoMemory, "out of memory"};
            return std::nullopt;
        }
        const BusAnswer answer = bus->call(call.get(), timeout, &abandon);
        const char* request = nullptr;
        if (answer.kind == BusAnswer::Kind::Reply && readAnswer(answer, DBUS_TYPE_OBJECT_PATH, request))
            return DesktopInhibition{request, 0};
        if (answer.kind == BusAnswer::Kind::Abandoned)
            return std::nullopt;
        portalProblem = answer.kind == BusAnswer::Kind::Reply ? "an answer without a request" : answer.problem;
        if (answer.kind == BusAnswer::Kind::NoAnswer || answer.kind == BusAnswer::Kind::Lost) {
            const bool busAnswered = bus->busAnswered();
            sessionBus.drop();
            if (!busAnswered) {
                problem = {problemKind(answer), "the " + sessionBus.name() + ": " + answer.problem};
                return std::nullopt;
            }
            bus = sessionBus.connection(problem.words);
            if (!bus) {
                problem.kind = BusProblemKind::NoBus;
                return std::nullopt;
            }
        }
    }

    const MessagePtr call = powerInhibit(why);
    if (!call) {
        problem = {BusProblemKind::NoMemory, "out of memory"};
        return std::nullopt;
    }
    const BusAnswer answer = bus->call(call.get(), timeout, &abandon);
    dbus_uint32_t cookie = 0;
    if (answer.kind == BusAnswer::Kind::Reply && readAnswer(answer, DBUS_TYPE_UINT32, cookie))
        return DesktopInhibition{{}, cookie};
    if (answer.kind == BusAnswer::Kind::NoAnswer || answer.kind == BusAnswer::Kind::Lost)
        sessionBus.drop();
    // Keyed by how power management failed: the portal was only the first try.
    const std::string powerProblem =
        answer.kind == BusAnswer::Kind::Reply ? std::string("an answer without a cookie") : answer.problem;
    problem = {problemKind(answer),
               "the desktop's portal (" + portalProblem + ") and its power management (" + powerProblem + ")"};
    return std::nullopt;
}

void releaseDesktop(BusSlot& sessionBus, const DesktopInhibition& inhibition, std::chrono::milliseconds timeout)
{
    std::string problem;
    TimedBusConnection* bus = sessionBus.connection(problem);
    if (!bus)
        return;
    MessagePtr call;
    if (!inhibition.portalRequest.empty()) {
        call.reset(dbus_message_new_method_call(kPortalService, inhibition.portalRequest.c_str(),
                                                "org.freedesktop.portal.Request", "Close"));
    } else {
        call.reset(dbus_message_new_method_call(kPowerService, kPowerPath, kPowerInterface, "UnInhibit"));
        const dbus_uint32_t cookie = inhibition.cookie;
        if (call && !dbus_message_append_args(call.get(), DBUS_TYPE_UINT32, &cookie, DBUS_TYPE_INVALID))
            call.reset();
    }
    // Without a message to send, only the end of the connection gives it back.
    if (!call) {
        sessionBus.drop();
        return;
    }
    const BusAnswer answer = bus->call(call.get(), timeout, nullptr);
    if (answer.kind != BusAnswer::Kind::Reply && answer.kind != BusAnswer::Kind::Error)
        sessionBus.drop();
}

} // namespace mezamerun::power
