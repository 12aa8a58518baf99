#pragma once

#include "timed_bus_connection.h"

#include <atomic>
#include <chrono>
#include <cstddef>

namespace mezamerun::power {

// Tells the session's screen saver service (org.freedesktop.ScreenSaver)
// that the user is active, which ends its blanking where the desktop honours
// the call and keeps a desktop from sending a machine woken by a timer back
// to sleep. Calls at the path that answered last (`path`, updated), and at
// the other one when that path is unknown there, all within `timeout`.
// A service that is silent costs only its call; a bus that is silent costs
// the connection, so nothing of it stays queued there. False when no one
// owns the service's name: there is nothing to tell until someone does.
bool tellUserActivity(BusSlot& sessionBus, std::size_t& path, std::chrono::milliseconds timeout,
                      const std::atomic<bool>& ending);

inline constexpr const char* kScreenSaverService = "org.freedesktop.ScreenSaver";

} // namespace mezamerun::power
