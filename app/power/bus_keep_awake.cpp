#include "bus_keep_awake.h"

#include "bus_worker.h"
#include "desktop_inhibitors.h"
#include "logind_locks.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <utility>

namespace mezamerun::power {
namespace {

constexpr const char* kArmedWhy = "目覚ましのアラームが設定されています";
constexpr const char* kLidWhy = "まもなく目覚ましのアラームが鳴ります";
constexpr const char* kSystemBusSocket = "unix:path=/var/run/dbus/system_bus_socket";

} // namespace

BusAddresses BusAddresses::fromEnvironment()
{
    const char* system = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
    const char* session = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    return {system ? system : kSystemBusSocket, session ? session : ""};
}

// What the owner and the bus thread share.
struct BusKeepAwake::Shared {
    Shared(BusAddresses theBuses, core::UserNotice* theNotice, Report theReport, Timing theTiming)
        : buses(std::move(theBuses)), notice(theNotice), report(std::move(theReport)), timing(theTiming)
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

    // Says one line, and tells the notice when `tellNotice`; nothing once the
    // owner is gone. A lock of its own: a standard error that blocks must
    // not hold up the owner's setArmed().
    void say(const std::string& line, bool tellNotice)
    {
        const std::lock_guard lock(sayMutex);
        if (ownerGone)
            return;
        if (tellNotice && notice)
            notice->tell(core::Trouble::NoKeepAwake, line);
        report(line);
    }

    const BusAddresses buses;
    core::UserNotice* const notice;
    const Report report;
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
    void takeSleepLocks()
    {
        std::string logindProblem;
        std::string desktopProblem;
        sleep_ = takeLogindLock(system_, "sleep:idle", kArmedWhy, shared_->timing.answer, ending_, logindProblem);
        publish();
        if (!ending_.load() && shared_->wanted().armed) {
            desktop_ = inhibitDesktop(session_, kArmedWhy, shared_->timing.answer, ending_, desktopProblem);
            publish();
        }
        if (sleep_ || desktop_ || toldNoKeepAwake_ || ending_.load() || !shared_->wanted().armed)
            return;
        toldNoKeepAwake_ = true;
        shared_->say("cannot keep the machine awake while the alarm is armed: " + logindProblem + "; " +
                         desktopProblem + "; it may go to sleep and miss the alarm",
                     true);
    }

    void takeLidLock()
    {
        std::string problem;
        lid_ = takeLogindLock(system_, "handle-lid-switch", kLidWhy, shared_->timing.answer, ending_, problem);
        publish();
        if (lid_ || toldNoLidLock_ || ending_.load() || !shared_->wanted().lid)
            return;
        toldNoLidLock_ = true;
        shared_->say("cannot keep a closed lid from suspending the machine before the alarm: " + problem, false);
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
    bool toldNoKeepAwake_ = false;
    bool toldNoLidLock_ = false;
};

BusKeepAwake::BusKeepAwake(BusAddresses buses, core::UserNotice* notice, Report report, Timing timing)
    : shared_(std::make_shared<Shared>(std::move(buses), notice, std::move(report), timing))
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

BusKeepAwake::Report BusKeepAwake::standardErrorReport()
{
    return [](const std::string& line) { std::fprintf(stderr, "mezamerun: %s\n", line.c_str()); };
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
