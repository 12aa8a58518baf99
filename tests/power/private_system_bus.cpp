/*
 * Starts a dbus-daemon on a socket in a temporary directory to stand in for the system bus, points
 * this process and a python-dbusmock logind template at it, and waits until org.freedesktop.login1
 * is owned there. start returns an empty string on success or a message naming the step that
 * failed, with a package hint where one applies. Both child processes are tied to this process,
 * and the destructor stops the mock before the daemon.
 */
#include "private_system_bus.h"

#include "support/child_process.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QProcessEnvironment>
#include <QThread>

namespace mezamerun::test {
namespace {

// Bounds each wait on a child process, and the whole poll for the logind name, at 15 seconds.
constexpr int kTimeoutMs = 15000;

} // namespace

PrivateSystemBus::~PrivateSystemBus()
{
    // The mock is stopped while the daemon it is connected to still runs.
    stopProcess(logind_);
    stopProcess(daemon_);
}

QString PrivateSystemBus::start()
{
    if (!directory_.isValid())
        return QStringLiteral("no temporary directory: ") + directory_.errorString();
    // With a temporary directory /tmp/abc this gives unix:path=/tmp/abc/system_bus_socket.
    const QString address = QStringLiteral("unix:path=") + directory_.path() + QStringLiteral("/system_bus_socket");

    // The session configuration lets anyone own any name: what a mock needs.
    endWithThisProcess(daemon_);
    daemon_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    daemon_.start(QStringLiteral("dbus-daemon"),
                  {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                   QStringLiteral("--address=") + address, QStringLiteral("--print-address")});
    // With --print-address the daemon writes its address once it listens, so the first readable
    // output shows that it is ready for connections.
    if (!daemon_.waitForStarted(kTimeoutMs) || !daemon_.waitForReadyRead(kTimeoutMs))
        return QStringLiteral("dbus-daemon did not start (apt-get install dbus-daemon): ") + daemon_.errorString();
    // Set in this process before the first QDBusConnection::systemBus call below, which then
    // connects to the private daemon instead of the real system bus.
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", address.toUtf8());

    // Debian's own Python: the one that has the dbusmock module.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The child gets the same address in its own environment, so --system makes dbusmock join the
    // private daemon.
    environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), address);
    logind_.setProcessEnvironment(environment);
    logind_.setProcessChannelMode(QProcess::ForwardedChannels);
    endWithThisProcess(logind_);
    logind_.start(QStringLiteral("/usr/bin/python3"),
                  {QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--system"),
                   QStringLiteral("--template"), QStringLiteral("logind")});
    if (!logind_.waitForStarted(kTimeoutMs))
        return QStringLiteral("python3 -m dbusmock did not start: ") + logind_.errorString();

    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return QStringLiteral("the private system bus does not answer: ") + bus.lastError().message();
    QElapsedTimer waited;
    waited.start();
    // Polls every 20 ms. A mock that has already exited ends the wait at once instead of running
    // out the full 15 seconds.
    while (!bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.login1"))) {
        if (logind_.state() == QProcess::NotRunning)
            return QStringLiteral("the mock logind stopped at once (apt-get install python3-dbusmock)");
        if (waited.elapsed() > kTimeoutMs)
            return QStringLiteral("the mock logind never took its name on the bus");
        QThread::msleep(20);
    }
    return {};
}

} // namespace mezamerun::test
