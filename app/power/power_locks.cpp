#include "power_locks.h"

#include "retry_wait.h"

#include <algorithm>
#include <string_view>
#include <utility>

namespace mezamerun::power {
namespace {

constexpr const char* kArmedWhy = "目覚ましのアラームが設定されています";
constexpr const char* kLidWhy = "まもなく目覚ましのアラームが鳴ります";
constexpr std::string_view kNoKeepAwake = "cannot keep the machine awake while the alarm is armed: ";
constexpr std::string_view kNoLidLock = "cannot keep a closed lid from suspending the machine before the alarm: ";

} // namespace

PowerLocks::PowerLocks(BusSlot& system, BusSlot& session, const PowerTiming& timing,
                       const std::atomic<bool>& ending, LockOwner& owner)
    : system_(system), session_(session), timing_(timing), ending_(ending), owner_(owner)
{
}

std::vector<std::string> PowerLocks::systemServices() { return {kLogindService}; }
std::vector<std::string> PowerLocks::sessionServices() { return {kPortalService, kPowerService}; }

bool PowerLocks::due(const Schedule& schedule) const
{
    return !schedule.tried || (!schedule.awaitsService && Clock::now() >= schedule.due);
}

// A service no one runs is asked again when its name gains an owner, and a
// bus that does not run yet when its socket appears, not by the clock: a
// desktop without a portal, or a machine without a system bus, costs the
// night nothing.
void PowerLocks::failed(Schedule& schedule, const BusProblem& problem)
{
    schedule.tried = true;
    schedule.awaitsService = problem.kind == BusProblemKind::Absent || problem.kind == BusProblemKind::NoBusYet;
    schedule.wait = nextRetryWait(schedule.wait, timing_.firstRetry, timing_.slowestRetry);
    schedule.due = Clock::now() + schedule.wait;
}

// Its service came back, or the connection that held it went: tried at once,
// with the growing wait started afresh. A lock still held is kept until its
// new one is.
void PowerLocks::tryNow(Schedule& schedule, bool held)
{
    schedule.stale = schedule.stale || held;
    schedule.awaitsService = false;
    schedule.wait = {};
    schedule.due = Clock::now();
}

void PowerLocks::succeeded(Schedule& schedule)
{
    schedule = {};
    schedule.tried = true;
}

// Looks at the wanted locks again after every step, so a lock taken while
// it stopped being wanted is given back at once.
std::optional<PowerLocks::Clock::time_point> PowerLocks::reconcile()
{
    LocksWanted wanted;
    while (!ending_.load()) {
        wanted = owner_.wanted();
        // The desktop ends an inhibition with the connection that asked for it.
        if (desktop_ && (!session_.current() || session_.generation() != desktopConnection_)) {
            desktop_.reset();
            tryNow(desktopSchedule_, false);
            publish();
        }
        if (wanted.lid) {
            if (!holds(lid_, lidSchedule_) && due(lidSchedule_)) {
                takeLogind("handle-lid-switch", kLidWhy, lid_, lidSchedule_, lidProblem_);
                continue;
            }
        } else if (lid_ || lidSchedule_.tried) {
            lid_.reset();
            forget(lidSchedule_);
            publish();
        }
        if (wanted.armed) {
            if (!holds(sleep_, sleepSchedule_) && due(sleepSchedule_)) {
                takeLogind("sleep", kArmedWhy, sleep_, sleepSchedule_, sleepProblem_);
                continue;
            }
            if (!holds(desktop_, desktopSchedule_) && due(desktopSchedule_)) {
                takeDesktop();
                continue;
            }
        } else if (sleep_ || desktop_ || sleepSchedule_.tried || desktopSchedule_.tried) {
            releaseSleepLocks(timing_.answer);
            forget(sleepSchedule_);
            forget(desktopSchedule_);
        }
        break;
    }
    if (ending_.load())
        return std::nullopt;
    sayHowItStands(wanted);

    std::optional<Clock::time_point> next;
    const auto waitFor = [&next](bool needed, const Schedule& schedule) {
        if (needed && !schedule.awaitsService)
            next = next ? std::min(*next, schedule.due) : schedule.due;
    };
    waitFor(wanted.lid && !holds(lid_, lidSchedule_), lidSchedule_);
    waitFor(wanted.armed && !holds(sleep_, sleepSchedule_), sleepSchedule_);
    waitFor(wanted.armed && !holds(desktop_, desktopSchedule_), desktopSchedule_);
    return next;
}

// A service that restarted has forgotten what it held for us, or will hand
// it to whoever asks next: its locks are taken again now. One that went away
// fails the try, and is tried again by the schedule or when it comes back.
void PowerLocks::serviceChanged(const std::string& name)
{
    if (name == kLogindService) {
        tryNow(sleepSchedule_, sleep_.has_value());
        tryNow(lidSchedule_, lid_.has_value());
    } else {
        const bool fromPortal = desktop_ && !desktop_->portalRequest.empty();
        if (desktop_ && (name == kPortalService) == fromPortal)
            desktop_.reset();
        tryNow(desktopSchedule_, false);
    }
    publish();
}

// logind's locks are files of ours, which outlive the connection; they are
// renewed on the next one all the same, as logind may have restarted with the bus.
void PowerLocks::systemBusLost()
{
    tryNow(sleepSchedule_, sleep_.has_value());
    tryNow(lidSchedule_, lid_.has_value());
    publish();
}

void PowerLocks::sessionBusAppeared()
{
    tryNow(desktopSchedule_, false);
    publish();
}

// A lock that went stale while its service restarted ends only once its
// new one is held.
void PowerLocks::takeLogind(const char* what, const char* why, std::optional<LogindLock>& lock,
                            Schedule& schedule, BusProblem& lastProblem)
{
    BusProblem problem;
    std::optional<LogindLock> taken = takeLogindLock(system_, what, why, timing_.answer, ending_, problem);
    if (taken) {
        lock = std::move(taken);
        succeeded(schedule);
    } else if (!ending_.load()) {
        failed(schedule, problem);
        lastProblem = std::move(problem);
    }
    publish();
}

void PowerLocks::takeDesktop()
{
    BusProblem problem;
    std::optional<DesktopInhibition> inhibition =
        inhibitDesktop(session_, kArmedWhy, timing_.answer, ending_, problem);
    if (inhibition) {
        desktop_ = std::move(inhibition);
        desktopConnection_ = session_.generation();
        succeeded(desktopSchedule_);
    } else if (!ending_.load()) {
        failed(desktopSchedule_, problem);
        desktopProblem_ = std::move(problem);
    }
    publish();
}

void PowerLocks::releaseSleepLocks(std::chrono::milliseconds timeout)
{
    sleep_.reset(); // closing our file ends logind's lock
    if (desktop_)
        releaseDesktop(session_, *std::exchange(desktop_, std::nullopt), timeout);
    publish();
}

void PowerLocks::releaseAll()
{
    lid_.reset();
    releaseSleepLocks(timing_.release);
}

// The user hears of a lock only while it is missing after its first try:
// one lock of either kind keeps the machine awake; the lid lock only matters
// from the wake moment on. Standard error hears why, each time it begins.
void PowerLocks::sayHowItStands(const LocksWanted& wanted)
{
    const bool keepAwakeMissing = wanted.armed && !holds(sleep_, sleepSchedule_) &&
                                  !holds(desktop_, desktopSchedule_) && sleepSchedule_.tried &&
                                  desktopSchedule_.tried;
    const bool lidMissing = wanted.lid && !holds(lid_, lidSchedule_) && lidSchedule_.tried;
    owner_.tell([&](core::TroubleChannel& troubles) {
        if (keepAwakeMissing)
            troubles.begin(core::Trouble::NoKeepAwake,
                           std::string(kNoKeepAwake) + sleepProblem_.words + "; " + desktopProblem_.words);
        else
            troubles.end(core::Trouble::NoKeepAwake);
        if (lidMissing)
            troubles.begin(core::Trouble::NoLidLock, std::string(kNoLidLock) + lidProblem_.words);
        else
            troubles.end(core::Trouble::NoLidLock);
    });
}

void PowerLocks::publish()
{
    owner_.publish({holds(sleep_, sleepSchedule_), holds(lid_, lidSchedule_), holds(desktop_, desktopSchedule_)});
}

} // namespace mezamerun::power
