#pragma once

#include "desktop_inhibitors.h"
#include "logind_locks.h"
#include "power_terms.h"
#include "timed_bus_connection.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace mezamerun::power {

// The locks as the bus thread holds them, brought in line with the wanted
// ones: logind's sleep lock and the desktop's inhibition while armed,
// logind's lid lock from the wake moment on. A lock that is wanted and not
// held is tried again, first after `firstRetry`, then less and less often;
// at once when its service gains an owner on the bus, and only then when no
// one owned it. A lock whose service
// restarted, or whose connection went, counts as lost and is taken again;
// a logind lock is kept until its new one is held, so the machine is never
// left without one meanwhile.
class PowerLocks {
public:
    using Clock = BusClock;

    PowerLocks(BusSlot& system, BusSlot& session, const PowerTiming& timing, const std::atomic<bool>& ending,
               LockOwner& owner);

    // The names whose owners are watched on each bus.
    static std::vector<std::string> systemServices();
    static std::vector<std::string> sessionServices();

    // Takes what is wanted and due, gives back what is not wanted, and says
    // when a lock is next due, if any is.
    std::optional<Clock::time_point> reconcile();
    // A watched name gained, lost or changed its owner.
    void serviceChanged(const std::string& name);
    // The connection to the system bus went.
    void systemBusLost();
    // The session bus's socket appeared: the desktop's lock is asked for now.
    void sessionBusAppeared();
    void releaseAll();

private:
    // One lock's schedule: when it is next tried, and how long after that.
    struct Schedule {
        Clock::time_point due{};
        std::chrono::milliseconds wait{};
        bool stale = false;         // held, but its service restarted since
        bool tried = false;         // since it was last wanted
        bool awaitsService = false; // refused for want of a service: tried when one appears
    };

    template <typename Lock>
    bool holds(const std::optional<Lock>& lock, const Schedule& schedule) const
    {
        return lock.has_value() && !schedule.stale;
    }
    bool due(const Schedule& schedule) const;
    void failed(Schedule& schedule, const BusProblem& problem);
    void tryNow(Schedule& schedule, bool held);
    void succeeded(Schedule& schedule);
    void forget(Schedule& schedule) { schedule = {}; }
    bool wanted(bool armed) const;

    void takeLogind(const char* what, const char* why, std::optional<LogindLock>& lock, Schedule& schedule,
                    BusProblem& lastProblem);
    void takeDesktop();
    void releaseSleepLocks(std::chrono::milliseconds timeout);
    void sayHowItStands(const LocksWanted& wanted);
    void publish();

    BusSlot& system_;
    BusSlot& session_;
    const PowerTiming& timing_;
    const std::atomic<bool>& ending_;
    LockOwner& owner_;

    std::optional<LogindLock> sleep_;
    std::optional<LogindLock> lid_;
    std::optional<DesktopInhibition> desktop_;
    std::uint64_t desktopConnection_ = 0; // the session connection that holds it
    Schedule sleepSchedule_;
    Schedule lidSchedule_;
    Schedule desktopSchedule_;
    BusProblem sleepProblem_;
    BusProblem desktopProblem_;
    BusProblem lidProblem_;
};

} // namespace mezamerun::power
