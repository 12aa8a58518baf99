/*
 * Sends the desktop a notice on the session bus with the given summary and body, returning
 * silently when there is no bus address, no connection or no message, and ignoring the reply.
 */
#include "start_failure_notification.h"

#include "notification_message.h"

namespace mezamerun::notify {

void notifyStartFailure(const std::string& sessionBus, const std::string& summary, const std::string& body,
                        std::chrono::milliseconds deadline)
{
    if (sessionBus.empty())
        return;
    std::string problem;
    // The reason for a failed open is written to problem but never read here.
    const auto connection = power::TimedBusConnection::open(sessionBus, problem);
    if (!connection)
        return;
    const power::MessagePtr message = notificationMessage({.summary = summary, .body = body});
    if (message)
        connection->call(message.get(), deadline, nullptr);
}

} // namespace mezamerun::notify
