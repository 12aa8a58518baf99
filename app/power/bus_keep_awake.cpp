#include "bus_keep_awake.h"

#include "bus_worker.h"
#include "desktop_inhibitors.h"
#include "logind_locks.h"

#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace mezamerun::power {
namespace {

constexpr const char* kArmedWhy = "目覚ましのアラームが設定されています";
constexpr const char* kLidWhy = "まもなく目覚ましのアラームが鳴ります";
constexpr const char* kSystemBusSocket = "unix:path=/var/run/dbus/system_bus_socket";
// The sources of what the trouble channel hears from here.
constexpr std::string_view kLogind = "logind";
constexpr std::string_view kDesktop = "desktop";
constexpr std::string_view kNoKeepAwake = "cannot keep the machine awake while the alarm is armed: ";

} // namespace

BusAddresses BusAddresses::fromEnvironment()
{
    const char* system = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
    const char* session = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    return {system ? system : kSystemBusSocket, session ? session : ""};
}

// What the owner and the bus thread share.
struct BusKeepAwake::Shared {
    Shared(BusAddresses theBuses, core::TroubleChannel& theTroubles, Timing theTiming)
        : buses(std::move(theBuses)), troubles(theTroubles), timing(theTiming)
    {
    }

    struct Wanted {
        bool armed;
        bool lid;
        std::uint64_t changes;
    };

    Wanted wanted() const
    {
        const std::lock_guard lock(mutex);
        return {armed, lidLocked, changes};
    }

    // Hands `say` the trouble channel; nothing once the owner is gone, as the
    // channel may be gone with it. A lock of its own: a standard error that
    // blocks must not hold up the owner's setArmed().
    template <typename Say>
    void tell(Say say)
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
    bool armed = false;     // wanted; guarded by mutex
    bool lidLocked = false; // wanted; guarded by mutex
    Held held;              // guarded by mutex
    std::uint64_t changes = 0; // of the wanted locks; guarded by mutex
    std::uint64_t handled = 0; // changes the locks are in line with; guarded by mutex
};

// The locks as the bus thread holds them, brought in line with the wanted ones.
class BusKeepAwake::Locks {
public:
    Locks(std::shared_ptr<Shared> shared, const std::atomic<bool>& ending)
        : shared_(std::move(shared)), ending_(ending), system_(shared_->buses.system, "system bus"),
          session_(shared_->buses.session, "session bus")
    {
    }

    // Looks at the wanted locks again after every step, so a lock taken
    // while it stopped being wanted is given back at once.
    void reconcile()
    {
        while (!ending_.load()) {
            const Shared::Wanted wanted = shared_->wanted();
            if (wanted.armed && !armedTried_) {
                armedTried_ = true;
                takeSleepLocks();
                continue;
            }
            if (!wanted.armed) {
                armedTried_ = false;
                releaseSleepLocks(shared_->timing.answer);
            }
            if (wanted.lid && !lidTried_) {
                lidTried_ = true;
                takeLidLock();
                continue;
            }
            if (!wanted.lid) {
                lidTried_ = false;
                lid_.reset();
                publish();
            }
            const std::lock_guard lock(shared_->mutex);
            shared_->handled = wanted.changes;
            return;
        }
    }

    void releaseAll()
    {
        lid_.reset();
        releaseSleepLocks(shared_->timing.release);
    }

private:
    // One lock is enough; each service that held one works again, so its
    // problems are news again, and the notice goes.
    void takeSleepLocks()
    {
        BusProblem logindProblem;
        BusProblem desktopProblem;
        sleep_ = takeLogindLock(system_, "sleep", kArmedWhy, shared_->timing.answer, ending_, logindProblem);
        publish();
        if (!ending_.load() && shared_->wanted().armed) {
            desktop_ = inhibitDesktop(session_, kArmedWhy, shared_->timing.answer, ending_, desktopProblem);
            publish();
        }
        if (sleep_ || desktop_) {
            const bool logind = sleep_.has_value();
            const bool desktop = desktop_.has_value();
            shared_->tell([logind, desktop](core::TroubleChannel& troubles) {
                if (logind)
                    troubles.working(kLogind);
                if (desktop)
                    troubles.working(kDesktop);
                troubles.end(core::Trouble::NoKeepAwake);
            });
            return;
        }
        if (ending_.load() || !shared_->wanted().armed)
            return;
        shared_->tell([&](core::TroubleChannel& troubles) {
            troubles.problem(kLogind, "sleep lock " + logindProblem.kind,
                             std::string(kNoKeepAwake) + logindProblem.words);
            troubles.problem(kDesktop, desktopProblem.kind, std::string(kNoKeepAwake) + desktopProblem.words);
            troubles.begin(core::Trouble::NoKeepAwake, logindProblem.words + "; " + desktopProblem.words);
        });
    }

    // Said on standard error only: the machine is kept awake all the same,
    // unless its lid is shut.
    void takeLidLock()
    {
        BusProblem problem;
        lid_ = takeLogindLock(system_, "handle-lid-switch", kLidWhy, shared_->timing.answer, ending_, problem);
        publish();
        if (lid_) {
            shared_->tell([](core::TroubleChannel& troubles) { troubles.working(kLogind); });
            return;
        }
        if (ending_.load() || !shared_->wanted().lid)
            return;
        shared_->tell([&problem](core::TroubleChannel& troubles) {
            troubles.problem(kLogind, "lid lock " + problem.kind,
                             "cannot keep a closed lid from suspending the machine before the alarm: " + problem.words);
        });
    }

    void releaseSleepLocks(std::chrono::milliseconds timeout)
    {
        sleep_.reset(); // closing our file ends logind's lock
        if (desktop_)
            releaseDesktop(session_, *std::exchange(desktop_, std::nullopt), timeout);
        publish();
    }

    void publish()
    {
        const std::lock_guard lock(shared_->mutex);
        shared_->held = {sleep_.has_value(), lid_.has_value(), desktop_.has_value()};
    }

    std::shared_ptr<Shared> shared_;
    const std::atomic<bool>& ending_;
    BusSlot system_;
    BusSlot session_;
    std::optional<LogindLock> sleep_;
    std::optional<LogindLock> lid_;
    std::optional<DesktopInhibition> desktop_;
    bool armedTried_ = false;
    bool lidTried_ = false;
};

BusKeepAwake::BusKeepAwake(BusAddresses buses, core::TroubleChannel& troubles, Timing timing)
    : shared_(std::make_shared<Shared>(std::move(buses), troubles, timing))
{
}

BusKeepAwake::~BusKeepAwake()
{
    {
        const std::lock_guard lock(shared_->sayMutex);
        shared_->ownerGone = true;
    }
    worker_.reset();
}

void BusKeepAwake::setArmed(bool armed)
{
    {
        const std::lock_guard lock(shared_->mutex);
        if (std::exchange(shared_->armed, armed) == armed)
            return;
        ++shared_->changes;
    }
    changed();
}

void BusKeepAwake::setLidLocked(bool locked)
{
    {
        const std::lock_guard lock(shared_->mutex);
        if (std::exchange(shared_->lidLocked, locked) == locked)
            return;
        ++shared_->changes;
    }
    changed();
}

BusKeepAwake::Held BusKeepAwake::held() const
{
    const std::lock_guard lock(shared_->mutex);
    return shared_->held;
}

bool BusKeepAwake::settled() const
{
    const std::lock_guard lock(shared_->mutex);
    return shared_->handled == shared_->changes;
}

void BusKeepAwake::changed()
{
    // Started at the first change: a night without an alarm has no bus thread.
    if (!worker_) {
        worker_ = std::make_unique<BusWorker>(
            "keep awake", [shared = shared_](BusWorker::Inbox& inbox) {
                Locks locks(shared, inbox.ending());
                while (inbox.waitForChange())
                    locks.reconcile();
                locks.releaseAll();
            },
            shared_->timing.end);
    }
    worker_->notify();
}

} // namespace mezamerun::power
