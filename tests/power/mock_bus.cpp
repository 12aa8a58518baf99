#include "mock_bus.h"

#include "support/child_process.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QFile>
#include <QProcessEnvironment>
#include <QThread>

#include <algorithm>
#include <csignal>

namespace mezamerun::test {
namespace {

constexpr int kTimeoutMs = 15000;
const QString kMockInterface = QStringLiteral("org.freedesktop.DBus.Mock");

} // namespace

MockBus::~MockBus()
{
    thaw();
    if (!connectionName_.isEmpty())
        QDBusConnection::disconnectFromBus(connectionName_);
    for (auto& [name, mock] : mocks_)
        stopProcess(*mock);
    stopProcess(daemon_);
}

QString MockBus::start()
{
    if (!directory_.isValid())
        return QStringLiteral("no temporary directory: ") + directory_.errorString();
    address_ = addressToBe();
    // Not --session: that one starts the machine's own services, such as a
    // desktop's real portal, for a name no mock holds at the moment.
    endWithThisProcess(daemon_);
    daemon_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    daemon_.start(QStringLiteral("dbus-daemon"),
                  {QStringLiteral("--config-file=" MEZAMERUN_PRIVATE_BUS_CONFIG), QStringLiteral("--nofork"),
                   QStringLiteral("--nopidfile"),
                   QStringLiteral("--address=") + address_, QStringLiteral("--print-address")});
    if (!daemon_.waitForStarted(kTimeoutMs) || !daemon_.waitForReadyRead(kTimeoutMs))
        return QStringLiteral("dbus-daemon did not start (apt-get install dbus-daemon): ") + daemon_.errorString();
    connectionName_ = QStringLiteral("mock bus ") + address_;
    QDBusConnection bus = QDBusConnection::connectToBus(address_, connectionName_);
    if (!bus.isConnected())
        return QStringLiteral("the test's bus does not answer: ") + bus.lastError().message();
    return {};
}

QDBusConnection MockBus::connection() { return QDBusConnection(connectionName_); }

QString MockBus::addMock(const QString& name, const QStringList& arguments, const QString& logName)
{
    auto& mock = *mocks_.emplace_back(name, std::make_unique<QProcess>()).second;
    // A template picks its bus by its own flag: both lead here.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), address_);
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address_);
    mock.setProcessEnvironment(environment);
    mock.setProcessChannelMode(QProcess::ForwardedChannels);
    endWithThisProcess(mock);
    // Debian's own Python: the one that has the dbusmock module.
    mock.start(QStringLiteral("/usr/bin/python3"),
               QStringList{QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("-l"), logPath(logName)} +
                   arguments);
    if (!mock.waitForStarted(kTimeoutMs))
        return QStringLiteral("python3 -m dbusmock did not start: ") + mock.errorString();
    QElapsedTimer waited;
    waited.start();
    while (!connection().interface()->isServiceRegistered(name)) {
        if (mock.state() == QProcess::NotRunning)
            return QStringLiteral("the mock %1 stopped at once (apt-get install python3-dbusmock)").arg(name);
        if (waited.elapsed() > kTimeoutMs)
            return QStringLiteral("the mock %1 never took its name on the bus").arg(name);
        QThread::msleep(20);
    }
    return {};
}

QString MockBus::addMethod(const QString& name, const QString& path, const QString& interface, const QString& method,
                           const QString& inSignature, const QString& outSignature, const QString& code)
{
    const QDBusMessage reply = call(name, path, kMockInterface, QStringLiteral("AddMethod"),
                                    {interface, method, inSignature, outSignature, code});
    return reply.type() == QDBusMessage::ErrorMessage ? reply.errorMessage() : QString();
}

QDBusMessage MockBus::call(const QString& service, const QString& path, const QString& interface,
                           const QString& method, const QVariantList& arguments)
{
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
    message.setArguments(arguments);
    return connection().call(message, QDBus::Block, kTimeoutMs);
}

QList<QVariantList> MockBus::callsOf(const QString& service, const QString& path, const QString& method)
{
    const QDBusMessage reply = call(service, path, kMockInterface, QStringLiteral("GetMethodCalls"), {method});
    QList<QVariantList> calls;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return calls;
    // a(tav): when, and the arguments
    const auto list = reply.arguments().first().value<QDBusArgument>();
    list.beginArray();
    while (!list.atEnd()) {
        qulonglong when = 0;
        QVariantList arguments;
        list.beginStructure();
        list >> when;
        list.beginArray();
        while (!list.atEnd()) {
            QDBusVariant argument;
            list >> argument;
            arguments << argument.variant();
        }
        list.endArray();
        list.endStructure();
        calls << arguments;
    }
    list.endArray();
    return calls;
}

void MockBus::stopMock(const QString& name)
{
    for (auto& [owned, mock] : mocks_) {
        if (owned == name)
            stopProcess(*mock);
    }
    std::erase_if(mocks_, [&name](const auto& mock) { return mock.first == name; });
}

QString MockBus::restart()
{
    thaw();
    QDBusConnection::disconnectFromBus(connectionName_);
    for (auto& [name, mock] : mocks_)
        stopProcess(*mock);
    mocks_.clear();
    stopProcess(daemon_);
    // A daemon that ended at once leaves its socket's name behind.
    QFile::remove(directory_.filePath(QStringLiteral("bus")));
    return start();
}

void MockBus::freeze()
{
    if (daemon_.state() == QProcess::Running)
        ::kill(static_cast<pid_t>(daemon_.processId()), SIGSTOP);
}

void MockBus::thaw()
{
    if (daemon_.state() == QProcess::Running)
        ::kill(static_cast<pid_t>(daemon_.processId()), SIGCONT);
}

QString addLogind(MockBus& bus, const QString& template_)
{
    return bus.addMock(QStringLiteral("org.freedesktop.login1"), {QStringLiteral("--template"), template_},
                       QStringLiteral("logind.log"));
}

QList<LogindInhibitor> logindInhibitors(MockBus& bus)
{
    const QDBusMessage reply =
        bus.call(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                 QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("ListInhibitors"));
    QList<LogindInhibitor> held;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return held;
    const auto list = reply.arguments().first().value<QDBusArgument>();
    list.beginArray();
    while (!list.atEnd()) {
        LogindInhibitor inhibitor;
        uint uid = 0;
        uint pid = 0;
        list.beginStructure();
        list >> inhibitor.what >> inhibitor.who >> inhibitor.why >> inhibitor.mode >> uid >> pid;
        list.endStructure();
        held << inhibitor;
    }
    list.endArray();
    return held;
}

QStringList logindLockKinds(MockBus& bus)
{
    QStringList kinds;
    for (const LogindInhibitor& inhibitor : logindInhibitors(bus))
        kinds << inhibitor.what;
    std::sort(kinds.begin(), kinds.end());
    return kinds;
}

} // namespace mezamerun::test
