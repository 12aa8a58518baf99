#pragma once

#include "bus_worker.h"
#include "power_terms.h"

#include "core/keep_awake.h"
#include "core/trouble_channel.h"

#include <memory>
#include <string>

namespace mezamerun::power {

// The buses the power layer works on; an empty address means there is none.
struct BusAddresses {
    std::string system;
    std::string session;

    // As D-Bus clients find them: the variables, else the system bus's usual
    // socket. Without the variable no session bus is looked for, so none is
    // ever started for us.
    static BusAddresses fromEnvironment();
};

// All of the power layer's bus work, on one thread with one connection per
// bus and a deadline on every wait:
// - keeps the machine awake while an alarm is armed, through locks that the
//   system and the desktop hold for us: logind's "sleep" block lock and the
//   desktop's inhibition (its portal, else its power management); from the
//   wake moment on, logind's "handle-lid-switch" block lock too, so a machine
//   woken with its lid shut is not sent back to sleep before the alarm;
// - tells the session's screen saver of user activity when asked.
// Every call returns at once, whatever the buses do. The thread reconciles
// the locks held with the ones wanted, tries a missing one again (see
// PowerLocks), and watches the services' names and the buses themselves, so
// a service or a bus that comes back gets its locks again. The trouble
// channel hears what is missing, and the user is told while it stays so.
// At the end the locks are given back and the thread is waited for a
// bounded time, then left behind if a bus holds it; it says nothing more
// once its owner is gone.
class PowerBus : public core::KeepAwake {
public:
    using Timing = PowerTiming;
    using Held = LocksHeld;

    // `troubles` must outlive this object, not its thread.
    PowerBus(BusAddresses buses, core::TroubleChannel& troubles, Timing timing = {});
    ~PowerBus() override;
    PowerBus(const PowerBus&) = delete;
    PowerBus& operator=(const PowerBus&) = delete;

    void setArmed(bool armed) override;
    void setLidLocked(bool locked) override;
    // Tells the session's screen saver that the user is active. Asks made
    // while such a call is on its way are answered by it.
    void tellUserActivity();

    Held held() const;
    // Whether the thread has acted on every change so far: the locks are
    // held, or were tried for, as last asked.
    bool settled() const;

private:
    struct Shared;
    static void serve(Shared& shared, BusWorker::Inbox& inbox);
    void wish(bool Shared::*wanted, bool value);
    void changed();

    std::shared_ptr<Shared> shared_;
    std::unique_ptr<BusWorker> worker_; // started at the first change
};

} // namespace mezamerun::power
