#pragma once

#include "core/alarm_notice.h"
#include "power/bus_worker.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace mezamerun::notify {

struct NotificationTiming {
    std::chrono::milliseconds answer{2000}; // for showing, replacing and withdrawing while the program runs
    // The end of the program waits for the thread at most `end`, beside the
    // other layers' waits: the withdrawal at the end fits within it.
    std::chrono::milliseconds close{250};
    std::chrono::milliseconds end{300};
};

// The alarm's notice as a critical notification of the desktop's
// notification service (org.freedesktop.Notifications) on the session bus,
// which a locked screen, do-not-disturb and full-screen programs still show.
// One notification per alarm: replaced in place when its text changes,
// withdrawn when the alarm ends and when the program does. All bus work is
// on a thread of its own with a deadline on every call; show() returns at
// once. A desk without the service is left in peace: nothing is said, and
// the notice is sent once the service appears; a service that restarts
// while the alarm rings is given the notice again.
class DesktopNotification : public core::AlarmNotification {
public:
    // The user chose the notification: `token` is the activation token the
    // service handed over with it (empty where it gave none). Called on the
    // bus thread.
    using Opened = std::function<void(const std::string& token)>;

    // `sessionBus` is the bus's address; empty means there is none.
    explicit DesktopNotification(std::string sessionBus, NotificationTiming timing = {});
    ~DesktopNotification() override;
    DesktopNotification(const DesktopNotification&) = delete;
    DesktopNotification& operator=(const DesktopNotification&) = delete;

    void show(const std::optional<core::AlarmNotice>& notice) override;
    // Replaces the answer to the notification's default action; an empty one
    // drops it. Once set to empty, no call of the old one is under way.
    void onOpened(Opened opened);

private:
    struct Shared;
    static void serve(Shared& shared, power::BusWorker::Inbox& inbox);
    void changed();

    std::shared_ptr<Shared> shared_;
    std::unique_ptr<power::BusWorker> worker_; // started at the first notice
};

} // namespace mezamerun::notify
