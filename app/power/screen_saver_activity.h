#pragma once

#include <chrono>
#include <memory>
#include <string>

namespace mezamerun::power {

class BusWorker;

// Tells the session's screen saver service (org.freedesktop.ScreenSaver)
// that the user is active, which ends its blanking where the desktop honours
// the call. All bus work happens on a thread of its own, over a connection of
// its own, with a deadline on every wait: a bus or a service that hangs holds
// up that thread alone. At most one call is on its way at a time; asks made
// meanwhile are dropped, as the next ringing tick asks again, so a service
// that never answers gets one call per answer timeout, not one per tick.
class ScreenSaverActivity {
public:
    static constexpr std::chrono::milliseconds kAnswerTimeout{5000};
    // How long the end of the program waits for the bus thread; one stuck
    // where no deadline reaches it is left behind.
    static constexpr std::chrono::milliseconds kEndWait{500};

    // An empty address means no session bus: nothing is ever called.
    explicit ScreenSaverActivity(std::string busAddress, std::chrono::milliseconds answerTimeout = kAnswerTimeout);
    ~ScreenSaverActivity();
    ScreenSaverActivity(const ScreenSaverActivity&) = delete;
    ScreenSaverActivity& operator=(const ScreenSaverActivity&) = delete;

    // Returns at once; the call goes out from the bus thread.
    void simulate();

    // The session bus named by the environment, or empty. Without the
    // variable no bus is looked for, so none is ever started for us.
    static std::string sessionBusAddress();

private:
    struct Shared;
    std::shared_ptr<Shared> shared_; // shared with the bus thread, which may outlive this object
    std::unique_ptr<BusWorker> worker_; // started at the first ask
};

} // namespace mezamerun::power
