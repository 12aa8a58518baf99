#include "logind_keep_awake.h"

#include "core/application_title.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>

#include <utility>

namespace mezamerun::power {
namespace {

// A locked screen or an idle desktop must not put the machine to sleep;
// closing a laptop's lid still does, as logind leaves the lid to its own rule.
constexpr const char* kWhat = "sleep:idle";
constexpr const char* kWhy = "目覚ましのアラームが設定されています";
constexpr int kCallTimeoutMs = 2000;

} // namespace

LogindKeepAwake::LogindKeepAwake(Report report)
    : report_(std::move(report))
{
}

LogindKeepAwake::Report LogindKeepAwake::reportOnStandardError()
{
    return [](const QString& problem) { qWarning("mezamerun: %s", qUtf8Printable(problem)); };
}

void LogindKeepAwake::setArmed(bool armed)
{
    if (armed == armed_)
        return;
    armed_ = armed;
    if (armed)
        takeInhibitor();
    else
        inhibitor_ = QDBusUnixFileDescriptor(); // closing our copy ends the block
}

void LogindKeepAwake::takeInhibitor()
{
    QDBusConnection bus = QDBusConnection::systemBus();
    QString problem;
    if (!bus.isConnected()) {
        problem = QStringLiteral("no system bus (%1)").arg(bus.lastError().message());
    } else {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
            QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Inhibit"));
        call << QString::fromLatin1(kWhat) << QString::fromUtf8(core::kApplicationTitle) << QString::fromUtf8(kWhy)
             << QStringLiteral("block");
        const QDBusReply<QDBusUnixFileDescriptor> reply = bus.call(call, QDBus::Block, kCallTimeoutMs);
        if (reply.isValid() && reply.value().isValid()) {
            inhibitor_ = reply.value();
            return;
        }
        problem = QStringLiteral("logind refused (%1)").arg(reply.error().message());
    }
    if (!std::exchange(reported_, true))
        report_(QStringLiteral("cannot keep the machine awake while the alarm is armed: %1; "
                               "it may go to sleep and miss the alarm")
                    .arg(problem));
}

} // namespace mezamerun::power
