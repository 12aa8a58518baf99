#pragma once

#include <chrono>
#include <string>

namespace mezamerun::notify {

// Tells the desktop's notification service on the session bus at
// `sessionBus` (empty: there is none) that the program could not start, for
// a user who started it from a menu and would otherwise see nothing. Waits
// for the service's answer no longer than `deadline`; whether it was shown
// is not known to anyone and changes nothing.
void notifyStartFailure(const std::string& sessionBus, const std::string& summary, const std::string& body,
                        std::chrono::milliseconds deadline = std::chrono::milliseconds{500});

} // namespace mezamerun::notify
