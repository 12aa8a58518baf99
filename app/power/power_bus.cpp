#include "power_bus.h"

#include "bus_worker.h"
#include "power_locks.h"
#include "user_activity.h"

#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace mezamerun::power {
namespace {

constexpr const char* kSystemBusSocket = "unix:path=/var/run/dbus/system_bus_socket";

} // namespace

BusAddresses BusAddresses::fromEnvironment()
{
    const char* system = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
    const char* session = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    return {system ? system : kSystemBusSocket, session ? session : ""};
}

// What the owner and the bus thread share.
struct PowerBus::Shared final : LockOwner {
    Shared(BusAddresses theBuses, core::TroubleChannel& theTroubles, Timing theTiming)
        : buses(std::move(theBuses)), troubles(theTroubles), timing(theTiming)
    {
    }
    virtual ~Shared() = default;
    Shared(const Shared&) = delete;
    Shared& operator=(const Shared&) = delete;

    LocksWanted wanted() const override
    {
        const std::lock_guard lock(mutex);
        return {armed, lidLocked};
    }

    void publish(const LocksHeld& now) override
    {
        const std::lock_guard lock(mutex);
        held = now;
    }

    // A lock of its own: a standard error that blocks must not hold up the
    // owner's setArmed().
    void tell(const std::function<void(core::TroubleChannel&)>& say) override
    {
        const std::lock_guard lock(sayMutex);
        if (!ownerGone)
            say(troubles);
    }

    const BusAddresses buses;
    core::TroubleChannel& troubles; // guarded by sayMutex
    const Timing timing;

    std::mutex sayMutex;
    bool ownerGone = false; // guarded by sayMutex

    mutable std::mutex mutex;
    bool armed = false;             // wanted; guarded by mutex
    bool lidLocked = false;         // wanted; guarded by mutex
    std::uint64_t activityAsks = 0; // guarded by mutex
    LocksHeld held;                 // guarded by mutex
    std::uint64_t changes = 0;      // of the wanted locks; guarded by mutex
    std::uint64_t handled = 0;      // changes the locks are in line with; guarded by mutex
};

namespace {

// Reads what a bus sent while nobody waited on it: the watched services that
// came or went since, and the end of the connection.
std::vector<std::string> readNews(BusSlot& bus, PowerLocks& locks, bool isSystem)
{
    TimedBusConnection* connection = bus.current();
    if (!connection)
        return {};
    connection->pump();
    std::vector<std::string> changed = connection->takeChangedNames();
    if (!connection->connected()) {
        bus.drop();
        if (isSystem)
            locks.systemBusLost();
    }
    return changed;
}

std::vector<std::string> sessionServices()
{
    std::vector<std::string> names = PowerLocks::sessionServices();
    names.emplace_back(kScreenSaverService);
    return names;
}

bool hasNews(const BusSlot& bus)
{
    const TimedBusConnection* connection = bus.current();
    return connection && (connection->hasNews() || !connection->connected());
}

} // namespace

// The bus thread's work: news from the owner and from the buses, the locks
// brought in line after each, the screen saver told when asked.
void PowerBus::serve(Shared& shared, BusWorker::Inbox& inbox)
{
    BusSlot system(shared.buses.system, "system bus", PowerLocks::systemServices(), inbox.newsFd());
    BusSlot session(shared.buses.session, "session bus", sessionServices(), inbox.newsFd());
    PowerLocks locks(system, session, shared.timing, inbox.ending(), shared);
    std::uint64_t activityTold = 0;
    std::size_t activityPath = 0;
    // A desktop without a screen saver service is not asked every ringing
    // second: it is asked again once the name gains an owner, on this
    // connection or a later one. The connection it was found absent on, or 0.
    std::uint64_t screenSaverAbsentOn = 0;
    std::vector<int> readable;
    std::optional<PowerLocks::Clock::time_point> next;
    do {
        do {
            // Before the owner's changes are read: a wait on a bus below is
            // woken by later ones only.
            inbox.takeNews();
            // A bus that was not running has started: a lost connection's way.
            if (system.socketAppeared())
                locks.systemBusLost();
            if (session.socketAppeared())
                locks.sessionBusAppeared();
            for (const std::string& name : readNews(system, locks, true))
                locks.serviceChanged(name);
            for (const std::string& name : readNews(session, locks, false)) {
                if (name == kScreenSaverService)
                    screenSaverAbsentOn = 0;
                else
                    locks.serviceChanged(name);
            }
            if (screenSaverAbsentOn != session.generation())
                screenSaverAbsentOn = 0;
            std::uint64_t changes = 0;
            std::uint64_t activityAsks = 0;
            {
                const std::lock_guard lock(shared.mutex);
                changes = shared.changes;
                activityAsks = shared.activityAsks;
            }
            next = locks.reconcile();
            {
                const std::lock_guard lock(shared.mutex);
                shared.handled = changes;
            }
            // After the locks: at a resume, the lid lock comes first.
            // Asks made while the call waited are answered by it: a silent
            // service gets one call per answer timeout, not one per tick.
            if (activityAsks != activityTold && !inbox.ending().load()) {
                if (screenSaverAbsentOn == 0 &&
                    !power::tellUserActivity(session, activityPath, shared.timing.activityAnswer, inbox.ending()))
                    screenSaverAbsentOn = session.generation();
                const std::lock_guard lock(shared.mutex);
                activityTold = shared.activityAsks;
            }
        } while ((hasNews(system) || hasNews(session)) && !inbox.ending().load());
        readable.clear();
        for (const BusSlot* bus : {&system, &session}) {
            if (bus->current() && bus->current()->fd() >= 0)
                readable.push_back(bus->current()->fd());
            if (bus->socketWatch() >= 0)
                readable.push_back(bus->socketWatch());
            if (const auto retry = bus->retryAt(); retry && (!next || *retry < *next))
                next = retry;
        }
    } while (inbox.wait(readable, next));
    locks.releaseAll();
}

PowerBus::PowerBus(BusAddresses buses, core::TroubleChannel& troubles, Timing timing)
    : shared_(std::make_shared<Shared>(std::move(buses), troubles, timing))
{
}

PowerBus::~PowerBus()
{
    {
        const std::lock_guard lock(shared_->sayMutex);
        shared_->ownerGone = true;
    }
    worker_.reset();
}

void PowerBus::setArmed(bool armed) { wish(&Shared::armed, armed); }

void PowerBus::setLidLocked(bool locked) { wish(&Shared::lidLocked, locked); }

// Acted on at changes only.
void PowerBus::wish(bool Shared::*wanted, bool value)
{
    {
        const std::lock_guard lock(shared_->mutex);
        if (std::exchange((*shared_).*wanted, value) == value)
            return;
        ++shared_->changes;
    }
    changed();
}

void PowerBus::tellUserActivity()
{
    if (shared_->buses.session.empty())
        return;
    {
        const std::lock_guard lock(shared_->mutex);
        ++shared_->activityAsks;
    }
    changed();
}

PowerBus::Held PowerBus::held() const
{
    const std::lock_guard lock(shared_->mutex);
    return shared_->held;
}

bool PowerBus::settled() const
{
    const std::lock_guard lock(shared_->mutex);
    return shared_->handled == shared_->changes;
}

void PowerBus::changed()
{
    // Started at the first change: a night without an alarm has no bus thread.
    if (!worker_) {
        worker_ = std::make_unique<BusWorker>(
            "mezamerun-power", [shared = shared_](BusWorker::Inbox& inbox) { serve(*shared, inbox); },
            shared_->timing.end);
    }
    worker_->notify();
}

} // namespace mezamerun::power
