#pragma once

#include <QString>
#include <QTemporaryDir>
#include <QTest>

#include <sys/types.h>

struct xcb_connection_t;

namespace mezamerun::test {

// An Xvfb of this test alone, on a display number it picks itself. Started
// before the application object, which connects to it through DISPLAY.
class PrivateXServer {
public:
    PrivateXServer() = default;
    ~PrivateXServer();
    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;

    // Returns what went wrong, or an empty string. Needs no Qt application.
    QString start(const char* screenSize = "640x480");
    QString display() const { return display_; }

private:
    QTemporaryDir directory_;
    pid_t pid_ = -1;
    QString display_;
};

// Starts the server and points the application about to be made at it, on
// the xcb platform. False, with what went wrong on standard error, when the
// server cannot be started.
bool useForTheApplication(PrivateXServer& server, const char* screenSize = "640x480");

// The main() of a test: `Test`, made with the display's name, run in an
// `Application` (QGuiApplication or QApplication) on an X server of its own.
template <class Application, class Test>
int runOnPrivateXServer(int argc, char** argv)
{
    // The X server comes first: the application connects to it as it starts.
    PrivateXServer server;
    if (!useForTheApplication(server))
        return 1;
    Application application(argc, argv);
    Test test(server.display());
    return QTest::qExec(&test, argc, argv);
}

// Every request the application made so far has reached the X server, and
// what the server sent back has been handled.
void syncTheApplicationWithTheXServer();

// A client of its own, watching the X server's screen saver the way a screen
// saver program does: through the MIT-SCREEN-SAVER extension.
class ScreenSaverProbe {
public:
    explicit ScreenSaverProbe(const QString& display);
    ~ScreenSaverProbe();
    ScreenSaverProbe(const ScreenSaverProbe&) = delete;
    ScreenSaverProbe& operator=(const ScreenSaverProbe&) = delete;

    // Empty when the probe can watch; else why not.
    QString problem() const { return problem_; }
    // What `xset s activate` does: the screen saver comes on now.
    void activate();
    bool isOn();

private:
    xcb_connection_t* connection_ = nullptr;
    unsigned root_ = 0;
    QString problem_;
};

} // namespace mezamerun::test
