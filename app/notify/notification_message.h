#pragma once

#include "power/timed_bus_connection.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace mezamerun::notify {

inline constexpr const char* kService = "org.freedesktop.Notifications";
inline constexpr const char* kPath = "/org/freedesktop/Notifications";
inline constexpr const char* kInterface = "org.freedesktop.Notifications";
// The desktop entry's name, which is also its icon's: the service finds the
// program's name and picture there, and groups its notifications under it.
inline constexpr const char* kDesktopEntry = "io.github.mezamerun.Mezamerun";

// What one notification says and how the service is to keep it.
struct NotificationContent {
    enum class Urgency : unsigned char { Low = 0, Normal = 1, Critical = 2 };

    std::string summary;
    std::string body;
    std::uint32_t replaces = 0; // the id of the notification it takes the place of; 0 for a new one
    Urgency urgency = Urgency::Normal;
    bool resident = false;     // stays after the user chose it
    bool neverExpires = false; // otherwise the service's own timeout
    std::vector<std::pair<std::string, std::string>> actions{}; // (key, label)
};

// The Notify call for `content`, from this program, never starting a service
// that is not running: starting one could keep its answer past our deadline
// and leave a notification shown that no one can withdraw. Null when it
// could not be built.
power::MessagePtr notificationMessage(const NotificationContent& content);

} // namespace mezamerun::notify
