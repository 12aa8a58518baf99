#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace mezamerun::test {

// A D-Bus daemon of this test alone, standing in for the system bus, with
// python3-dbusmock's logind on it. This process's system bus is pointed at
// it, so start() must come before the first use of the system bus.
class PrivateSystemBus {
public:
    PrivateSystemBus() = default;
    ~PrivateSystemBus();
    PrivateSystemBus(const PrivateSystemBus&) = delete;
    PrivateSystemBus& operator=(const PrivateSystemBus&) = delete;

    // Returns what went wrong, or an empty string.
    QString start();

private:
    QTemporaryDir directory_;
    QProcess daemon_;
    QProcess logind_;
};

} // namespace mezamerun::test
