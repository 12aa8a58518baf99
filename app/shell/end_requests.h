#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <vector>

class QSocketNotifier;

namespace mezamerun::app {

// Requests to end the whole program that come from outside its windows: on
// Linux SIGTERM, SIGINT and SIGHUP (logout, shutdown, `kill`), on Windows
// the end of the session. They reach `onRequest` through the event loop,
// once: a signal handler may only write a byte to a pipe, never touch Qt.
// A signal ignored when the program started (as under `nohup`) stays
// ignored. One instance at a time, since a signal handler has nowhere else
// to write.
class EndRequests : public QObject {
public:
    explicit EndRequests(std::function<void()> onRequest);
    ~EndRequests() override;
    EndRequests(const EndRequests&) = delete;
    EndRequests& operator=(const EndRequests&) = delete;

private:
    void deliver();

    std::function<void()> onRequest_;
    bool delivered_ = false;
#ifndef _WIN32
    void drainPipe();

    int pipe_[2] = {-1, -1};
    std::vector<int> handled_; // the signals this object answers
    std::unique_ptr<QSocketNotifier> notifier_;
#endif
};

} // namespace mezamerun::app
