#include "logind_locks.h"

#include "core/application_title.h"

#include <unistd.h>

#include <utility>

namespace mezamerun::power {

LogindLock::~LogindLock()
{
    if (fd_ >= 0)
        ::close(fd_);
}

LogindLock& LogindLock::operator=(LogindLock&& other) noexcept
{
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

std::optional<LogindLock> takeLogindLock(BusSlot& systemBus, const char* what, const char* why,
                                         std::chrono::milliseconds timeout, const std::atomic<bool>& abandon,
                                         BusProblem& problem)
{
    TimedBusConnection* bus = systemBus.connection(problem.words);
    if (!bus) {
        problem.kind = systemBus.awaitsSocket() ? BusProblemKind::NoBusYet : BusProblemKind::NoBus;
        return std::nullopt;
    }
    MessagePtr call(dbus_message_new_method_call(kLogindService, "/org/freedesktop/login1",
                                                 "org.freedesktop.login1.Manager", "Inhibit"));
    const char* who = core::kApplicationTitle;
    const char* mode = "block";
    if (!call || !dbus_message_append_args(call.get(), DBUS_TYPE_STRING, &what, DBUS_TYPE_STRING, &who,
                                           DBUS_TYPE_STRING, &why, DBUS_TYPE_STRING, &mode, DBUS_TYPE_INVALID)) {
        problem = {BusProblemKind::NoMemory, "out of memory"};
        return std::nullopt;
    }
    const BusAnswer answer = bus->call(call.get(), timeout, &abandon);
    if (answer.kind == BusAnswer::Kind::Reply) {
        DBusError error;
        dbus_error_init(&error);
        int fd = -1;
        // The reply keeps its own copy of the file; this one is ours.
        if (dbus_message_get_args(answer.reply.get(), &error, DBUS_TYPE_UNIX_FD, &fd, DBUS_TYPE_INVALID))
            return LogindLock(fd);
        problem = {problemKind(answer),
                   "logind answered without a lock (" + std::string(error.message ? error.message : "") + ")"};
        dbus_error_free(&error);
        return std::nullopt;
    }
    if (answer.kind == BusAnswer::Kind::Error) {
        problem = {problemKind(answer), "logind refused (" + answer.problem + ")"};
        return std::nullopt;
    }
    systemBus.drop();
    problem = {problemKind(answer), "logind on the " + systemBus.name() + ": " + answer.problem};
    return std::nullopt;
}

} // namespace mezamerun::power
