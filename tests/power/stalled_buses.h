#pragma once

#include <QLocalServer>
#include <QString>
#include <QTemporaryDir>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <utility>

namespace mezamerun::test {

// A bus that takes every connection and says nothing, ever: a hung daemon.
class SilentBus {
public:
    SilentBus()
    {
        server_.listen(directory_.filePath(QStringLiteral("bus")));
        QObject::connect(&server_, &QLocalServer::newConnection, [this] {
            while (server_.nextPendingConnection()) // kept open, as children of the server
                ++taken_;
        });
    }
    QString address() const { return QStringLiteral("unix:path=") + server_.fullServerName(); }
    bool listening() const { return server_.isListening(); }
    // Connections accepted so far (while the test's event loop ran).
    int taken() const { return taken_; }

private:
    QTemporaryDir directory_;
    QLocalServer server_;
    int taken_ = 0;
};

// A bus whose queue of connections is full: connecting to it waits in the
// kernel, where no deadline of the program reaches. Closed, it lets the
// waiting connect() fail.
class FullBus {
public:
    FullBus()
    {
        path_ = directory_.filePath(QStringLiteral("bus")).toStdString();
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path_.c_str(), sizeof address.sun_path - 1);
        listener_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
        filler_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
        // A backlog of none holds one connection waiting; the one after it blocks.
        ready_ = listener_ >= 0 && filler_ >= 0 &&
                 ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                 ::listen(listener_, 0) == 0 &&
                 ::connect(filler_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~FullBus() { close(); }
    FullBus(const FullBus&) = delete;
    FullBus& operator=(const FullBus&) = delete;

    bool ready() const { return ready_; }
    QString address() const { return QStringLiteral("unix:path=") + QString::fromStdString(path_); }
    void close()
    {
        for (int* fd : {&listener_, &filler_})
            if (*fd >= 0)
                ::close(std::exchange(*fd, -1));
    }

private:
    QTemporaryDir directory_;
    std::string path_;
    int listener_ = -1;
    int filler_ = -1;
    bool ready_ = false;
};

} // namespace mezamerun::test
