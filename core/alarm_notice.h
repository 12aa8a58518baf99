#pragma once

#include "alarm_state.h"

#include <cstdint>
#include <optional>
#include <string>

namespace mezamerun::core {

// What the desktop's notification shows of a ringing alarm. A locked
// screen, do-not-disturb or a full-screen program hide the windows but not
// a critical notification, so it says which alarm rings and what ends it.
struct AlarmNotice {
    std::string summary; // e.g. "アラーム 07:00"
    std::string body;    // what the user does to end it
    bool operator==(const AlarmNotice&) const = default;
};

// The notice the alarm calls for now: from the trigger until the alarm ends,
// snoozed or sounding; nothing at any other time.
std::optional<AlarmNotice> alarmNotice(const AlarmState& state, WakeMethod method);

// What the notification service shows for the program, as far as the
// program knows: `id` is the number it gave the notice, 0 while none shows.
struct NoticeOnServer {
    std::optional<AlarmNotice> shown;
    std::uint32_t id = 0;
    bool operator==(const NoticeOnServer&) const = default;
};

enum class NoticeCall {
    None,    // the service shows what is wanted
    Notify,  // a new notification
    Replace, // the one shown, in place: one notification per alarm, never a stack
    Close,   // withdraw the one shown
};

// The call that brings the service in line with the notice wanted.
NoticeCall nextNoticeCall(const std::optional<AlarmNotice>& wanted, const NoticeOnServer& server);

// Shows the alarm's notice on the desktop while it is wanted. Told after
// every event; acts on changes only, and never waits on the desktop.
class AlarmNotification {
public:
    virtual ~AlarmNotification() = default;
    virtual void show(const std::optional<AlarmNotice>& notice) = 0;
};

} // namespace mezamerun::core
