#include "user_activity.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

namespace mezamerun::power {
namespace {

constexpr const char* kInterface = "org.freedesktop.ScreenSaver";
constexpr const char* kMethod = "SimulateUserActivity";
// The service's own path, and the shorter one that older desktops use.
constexpr std::array<const char*, 2> kPaths{"/org/freedesktop/ScreenSaver", "/ScreenSaver"};

// What a service answers when the call went to a path it does not serve.
bool wrongPath(const std::string& error)
{
    return error == DBUS_ERROR_UNKNOWN_OBJECT || error == DBUS_ERROR_UNKNOWN_METHOD ||
           error == DBUS_ERROR_UNKNOWN_INTERFACE;
}

} // namespace

bool tellUserActivity(BusSlot& sessionBus, std::size_t& path, std::chrono::milliseconds timeout,
                      const std::atomic<bool>& ending)
{
    std::string problem;
    TimedBusConnection* connection = sessionBus.connection(problem);
    if (!connection)
        return true; // no bus now: the next ask tries again
    const BusClock::time_point deadline = BusClock::now() + timeout;
    for (int tries = 0; tries < 2; ++tries) {
        MessagePtr message(dbus_message_new_method_call(kScreenSaverService, kPaths[path], kInterface, kMethod));
        if (!message)
            return true;
        // A screen saver that is not running blanks nothing: starting one for this would be wrong.
        dbus_message_set_auto_start(message.get(), FALSE);
        const auto left = std::max(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - BusClock::now()),
                                   std::chrono::milliseconds(0));
        const BusAnswer answer = connection->call(message.get(), left, &ending);
        if (answer.kind == BusAnswer::Kind::Error && wrongPath(answer.errorName)) {
            path = (path + 1) % kPaths.size();
            continue;
        }
        if (answer.kind == BusAnswer::Kind::Lost ||
            (answer.kind == BusAnswer::Kind::NoAnswer && !connection->busAnswered()))
            sessionBus.drop();
        return problemKind(answer) != BusProblemKind::Absent;
    }
    return true;
}

} // namespace mezamerun::power
