#include "end_requests.h"

#include <QGuiApplication>
#include <QSessionManager>
#include <QSocketNotifier>

#include <utility>

#ifndef _WIN32
#include <cerrno>
#include <cstring>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace mezamerun::app {

#ifndef _WIN32
namespace {

constexpr int kEndSignals[] = {SIGTERM, SIGINT, SIGHUP};

// Written by the signal handler; the only state a handler may touch.
volatile std::sig_atomic_t requestFd = -1;

extern "C" void onEndSignal(int signalNumber)
{
    const int savedErrno = errno;
    const char byte = static_cast<char>(signalNumber);
    // A full pipe already holds a request: losing this byte loses nothing.
    [[maybe_unused]] const auto written = ::write(requestFd, &byte, 1);
    errno = savedErrno;
}

void setHandler(int signalNumber, void (*handler)(int))
{
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(signalNumber, &action, nullptr);
}

// A signal that the program was started with ignored (`nohup`, a parent
// that wants it to outlive its terminal) stays ignored: that is the
// starter's word on how the program should end.
bool ignoredAtStart(int signalNumber)
{
    struct sigaction old = {};
    return ::sigaction(signalNumber, nullptr, &old) == 0 && old.sa_handler == SIG_IGN;
}

} // namespace

EndRequests::EndRequests(std::function<void()> onRequest)
    : onRequest_(std::move(onRequest))
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, pipe_) != 0) {
        qWarning("mezamerun: cannot watch for end requests: %s", std::strerror(errno));
        return;
    }
    requestFd = pipe_[1];
    notifier_ = std::make_unique<QSocketNotifier>(pipe_[0], QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &EndRequests::drainPipe);
    for (int signalNumber : kEndSignals) {
        if (ignoredAtStart(signalNumber))
            continue;
        setHandler(signalNumber, onEndSignal);
        handled_.push_back(signalNumber);
    }
}

EndRequests::~EndRequests()
{
    if (pipe_[0] < 0)
        return;
    for (int signalNumber : handled_)
        setHandler(signalNumber, SIG_DFL);
    requestFd = -1;
    notifier_.reset();
    ::close(pipe_[0]);
    ::close(pipe_[1]);
}

void EndRequests::drainPipe()
{
    char bytes[16];
    while (::read(pipe_[0], bytes, sizeof bytes) > 0) {
    }
    deliver();
}

#else

EndRequests::EndRequests(std::function<void()> onRequest)
    : onRequest_(std::move(onRequest))
{
    // Windows asks every program before the session ends (WM_QUERYENDSESSION),
    // which Qt hands on as a request to commit data.
    connect(qGuiApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager&) { deliver(); });
}

EndRequests::~EndRequests() = default;

#endif

void EndRequests::deliver()
{
    if (std::exchange(delivered_, true))
        return;
    onRequest_();
}

} // namespace mezamerun::app
