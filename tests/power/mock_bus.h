#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantList>

#include <memory>
#include <utility>
#include <vector>

namespace mezamerun::test {

// A D-Bus daemon of this test alone, standing in for the system or the
// session bus, with python3-dbusmock services on it. Nothing of this
// process's environment is changed: the address is handed to what uses it.
class MockBus {
public:
    MockBus() = default;
    ~MockBus();
    MockBus(const MockBus&) = delete;
    MockBus& operator=(const MockBus&) = delete;

    // Each returns what went wrong, or an empty string.
    QString start();
    // Runs `python3 -m dbusmock <arguments>` on this bus, logging the calls
    // it takes to `logName` in the bus's directory, and waits until it owns `name`.
    QString addMock(const QString& name, const QStringList& arguments, const QString& logName);
    // The mock's method, added through its control interface: `code` as dbusmock runs it.
    QString addMethod(const QString& name, const QString& path, const QString& interface, const QString& method,
                      const QString& inSignature, const QString& outSignature, const QString& code);

    QString address() const { return address_; }
    // The address start() gives the bus, known before it starts.
    QString addressToBe() const { return QStringLiteral("unix:path=") + directory_.filePath(QStringLiteral("bus")); }
    QString logPath(const QString& logName) const { return directory_.filePath(logName); }

    // The daemon stops answering anyone, as a hung bus would, and goes on.
    void freeze();
    void thaw();
    // The mock that owns `name` ends, as a service that stops or restarts.
    void stopMock(const QString& name);
    // The daemon and its mocks end, and a new daemon starts at the same
    // address, as a bus restarted by an upgrade.
    QString restart();

    // A call from the test's own connection, waited for: the daemon is the test's.
    QDBusMessage call(const QString& service, const QString& path, const QString& interface, const QString& method,
                      const QVariantList& arguments = {});
    // The arguments of each call of `method` a mock at `path` took so far.
    QList<QVariantList> callsOf(const QString& service, const QString& path, const QString& method);

private:
    QDBusConnection connection();

    QTemporaryDir directory_;
    QString address_;
    QString connectionName_;
    QProcess daemon_;
    std::vector<std::pair<QString, std::unique_ptr<QProcess>>> mocks_; // by the name each owns
};

// A lock logind holds, as its ListInhibitors tells it.
struct LogindInhibitor {
    QString what, who, why, mode;
};

// The logind mock's locks now.
QList<LogindInhibitor> logindInhibitors(MockBus& bus);
QStringList logindLockKinds(MockBus& bus);

// Starts python3-dbusmock's logind (or a template file standing in for it) on the bus.
QString addLogind(MockBus& bus, const QString& template_ = QStringLiteral("logind"));

} // namespace mezamerun::test
