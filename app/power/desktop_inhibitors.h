#pragma once

#include "timed_bus_connection.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace mezamerun::power {

// The desktop's services that hold the inhibition, by their names on the session bus.
inline constexpr const char* kPortalService = "org.freedesktop.portal.Desktop";
inline constexpr const char* kPowerService = "org.freedesktop.PowerManagement";

// What the desktop holds for us until we release it: the portal's request,
// or else the cookie of the desktop's power management.
struct DesktopInhibition {
    std::string portalRequest; // empty when power management took it
    std::uint32_t cookie = 0;
};

// Asks the desktop on the session bus to keep the machine from suspending
// (not the screen from blanking): through the portal (org.freedesktop.portal.Inhibit),
// or, where there is none or it refuses, through the desktop's power
// management (org.freedesktop.PowerManagement.Inhibit). Nothing, with the
// reason in `problem`, when neither takes it. A service that gives no answer
// in time costs the connection, so whatever it does later ends with it.
std::optional<DesktopInhibition> inhibitDesktop(BusSlot& sessionBus, const char* why,
                                                std::chrono::milliseconds timeout, const std::atomic<bool>& abandon,
                                                BusProblem& problem);

// Gives back what inhibitDesktop() took. A bus that does not answer in time
// loses the connection, which ends the inhibition on the desktop's side too.
void releaseDesktop(BusSlot& sessionBus, const DesktopInhibition& inhibition, std::chrono::milliseconds timeout);

} // namespace mezamerun::power
