#pragma once

#include "timed_bus_connection.h"

#include <atomic>
#include <chrono>
#include <optional>

namespace mezamerun::power {

// logind's name on the system bus.
inline constexpr const char* kLogindService = "org.freedesktop.login1";

// A lock systemd-logind holds for as long as this file stays open.
class LogindLock {
public:
    explicit LogindLock(int fd) : fd_(fd) {}
    ~LogindLock();
    LogindLock(LogindLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    LogindLock& operator=(LogindLock&& other) noexcept;
    LogindLock(const LogindLock&) = delete;
    LogindLock& operator=(const LogindLock&) = delete;

private:
    int fd_;
};

// Asks logind on the system bus for a "block" lock on `what` ("sleep",
// "handle-lid-switch"), giving `why` as the reason. Nothing, with the reason
// in `problem`, when the bus or logind cannot or will not; the connection is
// given up when no answer came, so a late one is never read.
std::optional<LogindLock> takeLogindLock(BusSlot& systemBus, const char* what, const char* why,
                                         std::chrono::milliseconds timeout, const std::atomic<bool>& abandon,
                                         BusProblem& problem);

} // namespace mezamerun::power
