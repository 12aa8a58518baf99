#include "screen_saver_activity.h"

#include "bus_worker.h"
#include "timed_bus_connection.h"

#include <dbus/dbus.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <utility>

namespace mezamerun::power {
namespace {

constexpr const char* kService = "org.freedesktop.ScreenSaver";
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

struct ScreenSaverActivity::Shared {
    Shared(std::string busAddress, std::chrono::milliseconds timeout)
        : address(std::move(busAddress)), answerTimeout(timeout)
    {
    }

    const std::string address;
    const std::chrono::milliseconds answerTimeout;
    std::atomic<bool> calling{false};
};

namespace {

// One ask, on the bus thread: the call at the path that answered last, and
// at the other one when that path is unknown there, all within one timeout.
// Returns the path to try first next time.
std::size_t tellActivity(BusSlot& bus, std::size_t path, std::chrono::milliseconds timeout,
                         const std::atomic<bool>& ending)
{
    std::string problem;
    TimedBusConnection* connection = bus.connection(problem);
    if (!connection)
        return path; // no bus now: the next ask tries again
    const BusClock::time_point deadline = BusClock::now() + timeout;
    for (int tries = 0; tries < 2; ++tries) {
        MessagePtr message(dbus_message_new_method_call(kService, kPaths[path], kInterface, kMethod));
        if (!message)
            return path;
        // A screen saver that is not running blanks nothing: starting one for this would be wrong.
        dbus_message_set_auto_start(message.get(), FALSE);
        const auto left =
            std::max(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - BusClock::now()),
                     std::chrono::milliseconds(0));
        const BusAnswer answer = connection->call(message.get(), left, &ending);
        if (answer.kind == BusAnswer::Kind::Error && wrongPath(answer.errorName)) {
            path = (path + 1) % kPaths.size();
            continue;
        }
        // A bus that is gone or hangs is met afresh at the next ask, with
        // nothing of this one left queued for it.
        if (answer.kind == BusAnswer::Kind::NoAnswer || answer.kind == BusAnswer::Kind::Lost)
            bus.drop();
        break;
    }
    return path;
}

} // namespace

ScreenSaverActivity::ScreenSaverActivity(std::string busAddress, std::chrono::milliseconds answerTimeout)
    : shared_(std::make_shared<Shared>(std::move(busAddress), answerTimeout))
{
}

ScreenSaverActivity::~ScreenSaverActivity() = default;

void ScreenSaverActivity::simulate()
{
    if (shared_->address.empty() || shared_->calling.exchange(true))
        return;
    // Started at the first ask: a night without an alarm has no bus thread.
    if (!worker_) {
        worker_ = std::make_unique<BusWorker>(
            "screen saver", [shared = shared_](BusWorker::Inbox& inbox) {
                BusSlot bus(shared->address, "session bus");
                std::size_t path = 0;
                while (inbox.waitForChange()) {
                    path = tellActivity(bus, path, shared->answerTimeout, inbox.ending());
                    shared->calling.store(false);
                }
            },
            kEndWait);
    }
    worker_->notify();
}

std::string ScreenSaverActivity::sessionBusAddress()
{
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    return address ? address : "";
}

} // namespace mezamerun::power
