#pragma once

#include "core/keep_awake.h"
#include "core/trouble_channel.h"

#include <chrono>
#include <memory>
#include <string>

namespace mezamerun::power {

class BusWorker;

// The buses the locks are asked on; an empty address means there is none.
struct BusAddresses {
    std::string system;
    std::string session;

    // As D-Bus clients find them: the variables, else the system bus's usual
    // socket. Without the variable no session bus is looked for, so none is
    // ever started for us.
    static BusAddresses fromEnvironment();
};

// How long BusKeepAwake waits on the buses.
struct BusKeepAwakeTiming {
    std::chrono::milliseconds answer{3000}; // for each call
    std::chrono::milliseconds release{500}; // for each lock given back at the end
    std::chrono::milliseconds end{1000};    // for the thread at the end
};

// Keeps the machine awake while an alarm is armed, through locks that the
// system and the desktop hold for us: logind's "sleep" block lock and
// the desktop's inhibition (its portal, else its power management); from the
// wake moment on, logind's "handle-lid-switch" block lock too, so a machine
// woken with its lid shut is not sent back to sleep before the alarm.
//
// All bus work happens on a thread of its own, on connections of its own,
// with a deadline on every wait: setArmed() and setLidLocked() return at
// once, whatever the buses do. The thread reconciles the locks held with the
// ones wanted, acting on changes only; an answer that comes after its lock
// stopped being wanted is given back at once. When neither the desktop nor
// logind takes the lock, the trouble channel hears it: each service's problem
// once by its kind, and the user's notice until a lock is held again. At the
// end the locks are given back and the thread is waited for a bounded time,
// then left behind if a bus holds it; it says nothing more once its owner is
// gone.
class BusKeepAwake : public core::KeepAwake {
public:
    using Timing = BusKeepAwakeTiming;

    // Which locks are held now, as the thread last said.
    struct Held {
        bool sleep = false;   // logind's sleep
        bool lid = false;     // logind's handle-lid-switch
        bool desktop = false; // the portal's or power management's
        bool operator==(const Held&) const = default;
    };

    // `troubles` must outlive this object, not its thread.
    BusKeepAwake(BusAddresses buses, core::TroubleChannel& troubles, Timing timing = {});
    ~BusKeepAwake() override;
    BusKeepAwake(const BusKeepAwake&) = delete;
    BusKeepAwake& operator=(const BusKeepAwake&) = delete;

    void setArmed(bool armed) override;
    void setLidLocked(bool locked) override;

    Held held() const;
    // Whether the thread has acted on every change so far: the locks are
    // held, or were tried for, as last asked.
    bool settled() const;

private:
    struct Shared;
    class Locks;
    void changed();

    std::shared_ptr<Shared> shared_;
    std::unique_ptr<BusWorker> worker_; // started at the first change
};

} // namespace mezamerun::power
