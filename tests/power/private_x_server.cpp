#include "private_x_server.h"

#include <QFile>
#include <QGuiApplication>

#include <xcb/screensaver.h>
#include <xcb/xcb.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace mezamerun::test {
namespace {

constexpr int kStartTimeoutMs = 15000;

QString logTail(const QString& path)
{
    QFile log(path);
    if (!log.open(QIODevice::ReadOnly))
        return {};
    const QByteArray text = log.readAll();
    return QString::fromLocal8Bit(text.right(2000));
}

} // namespace

PrivateXServer::~PrivateXServer()
{
    if (pid_ <= 0)
        return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
}

QString PrivateXServer::start(const char* screenSize)
{
    if (!directory_.isValid())
        return QStringLiteral("no temporary directory: ") + directory_.errorString();
    const std::string screen = std::string(screenSize) + "x24";
    const std::string log = (directory_.path() + QStringLiteral("/xvfb.log")).toStdString();

    // Xvfb writes the display number it took to this pipe once it accepts clients.
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0)
        return QStringLiteral("no pipe: ") + QString::fromLocal8Bit(std::strerror(errno));
    pid_ = ::fork();
    if (pid_ < 0)
        return QStringLiteral("cannot fork: ") + QString::fromLocal8Bit(std::strerror(errno));
    if (pid_ == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM); // no server outlives a crashed test
        const int logFd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (logFd >= 0) {
            ::dup2(logFd, STDOUT_FILENO);
            ::dup2(logFd, STDERR_FILENO);
        }
        ::dup2(pipe[1], 3); // dup2 clears close-on-exec on the copy
        ::execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", screen.c_str(), "-nolisten", "tcp",
                 static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(pipe[1]);

    std::string number;
    pollfd readable{pipe[0], POLLIN, 0};
    char c = 0;
    while (::poll(&readable, 1, kStartTimeoutMs) > 0 && ::read(pipe[0], &c, 1) == 1 && c != '\n')
        number += c;
    ::close(pipe[0]);
    if (number.empty() || c != '\n')
        return QStringLiteral("Xvfb did not start (apt-get install xvfb): ") + logTail(QString::fromStdString(log));
    display_ = QStringLiteral(":") + QString::fromStdString(number);
    return {};
}

ScreenSaverProbe::ScreenSaverProbe(const QString& display)
{
    connection_ = xcb_connect(display.toLocal8Bit().constData(), nullptr);
    if (xcb_connection_has_error(connection_)) {
        problem_ = QStringLiteral("cannot connect to ") + display;
        return;
    }
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection_, &xcb_screensaver_id);
    if (!extension || !extension->present) {
        problem_ = QStringLiteral("the X server has no MIT-SCREEN-SAVER extension");
        return;
    }
    root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
}

ScreenSaverProbe::~ScreenSaverProbe()
{
    xcb_disconnect(connection_);
}

void ScreenSaverProbe::activate()
{
    xcb_force_screen_saver(connection_, XCB_SCREEN_SAVER_ACTIVE);
    xcb_flush(connection_);
}

bool ScreenSaverProbe::isOn()
{
    xcb_screensaver_query_info_reply_t* info =
        xcb_screensaver_query_info_reply(connection_, xcb_screensaver_query_info(connection_, root_), nullptr);
    const bool on = info && info->state == XCB_SCREENSAVER_STATE_ON;
    std::free(info);
    return on;
}

bool useForTheApplication(PrivateXServer& server, const char* screenSize)
{
    const QString problem = server.start(screenSize);
    if (!problem.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(problem));
        return false;
    }
    qputenv("DISPLAY", server.display().toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "xcb");
    return true;
}

void syncTheApplicationWithTheXServer()
{
    QCoreApplication::processEvents();
    xcb_connection_t* connection = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    QCoreApplication::processEvents();
}

} // namespace mezamerun::test
