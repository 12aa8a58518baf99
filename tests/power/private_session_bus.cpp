#include "private_session_bus.h"

#include "support/child_process.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QFile>
#include <QProcessEnvironment>
#include <QThread>

#include <csignal>

namespace mezamerun::test {
namespace {

constexpr int kTimeoutMs = 15000;
const QString kService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kInterface = QStringLiteral("org.freedesktop.ScreenSaver");

} // namespace

PrivateSessionBus::~PrivateSessionBus()
{
    thaw();
    if (!controlName_.isEmpty())
        QDBusConnection::disconnectFromBus(controlName_);
    stopProcess(mock_);
    stopProcess(daemon_);
}

QString PrivateSessionBus::start(ScreenSaver screenSaver)
{
    if (!directory_.isValid())
        return QStringLiteral("no temporary directory: ") + directory_.errorString();
    address_ = QStringLiteral("unix:path=") + directory_.path() + QStringLiteral("/bus");
    log_ = directory_.path() + QStringLiteral("/screen_saver.log");

    endWithThisProcess(daemon_);
    daemon_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    daemon_.start(QStringLiteral("dbus-daemon"),
                  {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                   QStringLiteral("--address=") + address_, QStringLiteral("--print-address")});
    if (!daemon_.waitForStarted(kTimeoutMs) || !daemon_.waitForReadyRead(kTimeoutMs))
        return QStringLiteral("dbus-daemon did not start (apt-get install dbus-daemon): ") + daemon_.errorString();

    QStringList arguments{QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--session"),
                          QStringLiteral("-l"), log_};
    const QString path = screenSaver == ScreenSaver::AnsweringAtOldPath ? QStringLiteral("/ScreenSaver")
                                                                         : QStringLiteral("/org/freedesktop/ScreenSaver");
    if (screenSaver == ScreenSaver::Silent)
        arguments << QStringLiteral("--template") << QStringLiteral(MEZAMERUN_SILENT_SCREEN_SAVER);
    else
        arguments << kService << path << kInterface;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address_);
    mock_.setProcessEnvironment(environment);
    mock_.setProcessChannelMode(QProcess::ForwardedChannels);
    endWithThisProcess(mock_);
    // Debian's own Python: the one that has the dbusmock module.
    mock_.start(QStringLiteral("/usr/bin/python3"), arguments);
    if (!mock_.waitForStarted(kTimeoutMs))
        return QStringLiteral("python3 -m dbusmock did not start: ") + mock_.errorString();

    controlName_ = QStringLiteral("test control ") + address_;
    QDBusConnection control = QDBusConnection::connectToBus(address_, controlName_);
    if (!control.isConnected())
        return QStringLiteral("the private session bus does not answer: ") + control.lastError().message();
    QElapsedTimer waited;
    waited.start();
    while (!control.interface()->isServiceRegistered(kService)) {
        if (mock_.state() == QProcess::NotRunning)
            return QStringLiteral("the mock screen saver stopped at once (apt-get install python3-dbusmock)");
        if (waited.elapsed() > kTimeoutMs)
            return QStringLiteral("the mock screen saver never took its name on the bus");
        QThread::msleep(20);
    }
    if (screenSaver != ScreenSaver::Silent) {
        QDBusMessage add = QDBusMessage::createMethodCall(kService, path, QStringLiteral("org.freedesktop.DBus.Mock"),
                                                          QStringLiteral("AddMethod"));
        add << kInterface << QStringLiteral("SimulateUserActivity") << QString() << QString() << QString();
        const QDBusMessage reply = control.call(add, QDBus::Block, kTimeoutMs);
        if (reply.type() == QDBusMessage::ErrorMessage)
            return QStringLiteral("the mock screen saver refused its method: ") + reply.errorMessage();
    }
    return {};
}

int PrivateSessionBus::activityCalls() const
{
    QFile log(log_);
    if (!log.open(QIODevice::ReadOnly))
        return 0;
    int calls = 0;
    while (!log.atEnd()) {
        if (log.readLine().trimmed().endsWith("SimulateUserActivity"))
            ++calls;
    }
    return calls;
}

void PrivateSessionBus::freeze()
{
    if (daemon_.state() == QProcess::Running)
        ::kill(static_cast<pid_t>(daemon_.processId()), SIGSTOP);
}

void PrivateSessionBus::thaw()
{
    if (daemon_.state() == QProcess::Running)
        ::kill(static_cast<pid_t>(daemon_.processId()), SIGCONT);
}

} // namespace mezamerun::test
