#pragma once

#include <QString>

#include <atomic>
#include <thread>

namespace mezamerun::sound::test {

// A socket between the sound clients and the private server that passes
// everything both ways, until it is told to cut: then the next request that
// sets an output's mute or volume is not passed on, and the connection it
// came on is closed at both ends, so the client loses it with its requests
// unanswered. Connections made after the cut pass everything again.
//
// Clients must use it without shared memory (clientConfig()): the ring
// buffers it sets up would carry their requests around the socket.
//
// Works on its own thread, so that a test waiting on pactl never holds the
// clients' traffic up.
class CuttingProxy {
public:
    // Listens in `directory`; each client is passed on to the server at `serverSocket`.
    CuttingProxy(const QString& directory, const QString& serverSocket);
    ~CuttingProxy();
    CuttingProxy(const CuttingProxy&) = delete;
    CuttingProxy& operator=(const CuttingProxy&) = delete;

    // Empty when listening, else why not.
    const QString& problem() const { return problem_; }
    QString socket() const { return directory_ + QStringLiteral("/native"); }
    // A client configuration for libpulse that keeps every request on the socket.
    QString clientConfig() const { return directory_ + QStringLiteral("/client.conf"); }
    void cutAtNextLevelChange() { armed_ = true; }
    int cuts() const { return cuts_; }
    int connections() const { return connections_; }

private:
    void run();

    QString directory_;
    QString serverSocket_;
    QString problem_;
    int listener_ = -1;
    int wake_ = -1;
    std::atomic<bool> armed_ = false;
    std::atomic<int> cuts_ = 0;
    std::atomic<int> connections_ = 0;
    std::thread thread_;
};

} // namespace mezamerun::sound::test
