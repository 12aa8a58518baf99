#pragma once

#include "core/trouble_channel.h"

#include <chrono>
#include <functional>

// What the power bus and the locks on its thread share, without a bus header.
namespace mezamerun::power {

// How long the power bus waits, and how soon it tries again.
struct PowerTiming {
    std::chrono::milliseconds answer{3000};          // for each lock asked for
    // The end of the program waits for the thread at most `end`, beside the
    // other layers' waits (app/shell/side_by_side.h): the whole program ends
    // within a second. Giving the desktop's lock back fits within it.
    std::chrono::milliseconds release{250};          // for each lock given back at the end
    std::chrono::milliseconds end{300};              // for the thread at the end
    std::chrono::milliseconds activityAnswer{5000};  // for the screen saver told of activity
    std::chrono::milliseconds firstRetry{5000};      // after a lock was refused or lost
    std::chrono::milliseconds slowestRetry{60000};   // the wait doubles up to this
};

// Which locks are held now, as the bus thread last said.
struct LocksHeld {
    bool sleep = false;   // logind's sleep
    bool lid = false;     // logind's handle-lid-switch
    bool desktop = false; // the portal's or power management's
    bool operator==(const LocksHeld&) const = default;
};

struct LocksWanted {
    bool armed = false;
    bool lid = false;
};

// What the locks need of the thread that holds them.
class LockOwner {
public:
    virtual LocksWanted wanted() const = 0;
    virtual void publish(const LocksHeld& held) = 0;
    // Hands `say` the trouble channel, unless the program is ending.
    virtual void tell(const std::function<void(core::TroubleChannel&)>& say) = 0;

protected:
    ~LockOwner() = default;
};

} // namespace mezamerun::power
