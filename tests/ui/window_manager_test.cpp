// The windows on an Xvfb of the test's own, first with no window manager,
// which leaves a window the program minimises on the screen as some desktops
// do, then under openbox, which minimises it and moves it: the close saves
// what the window really is and where it really stands.

#include "harness.h"
#include "private_x_server.h"
#include "user_actions.h"

#include <QApplication>
#include <QButtonGroup>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace mezamerun::test {
namespace {

xcb_connection_t* xConnection()
{
    return qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
}

// Every request the windows made so far has reached the X server, and what
// it answered with has been handled.
void syncWithTheXServer()
{
    QCoreApplication::processEvents();
    xcb_connection_t* connection = xConnection();
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    QCoreApplication::processEvents();
}

xcb_atom_t atomNamed(const char* name)
{
    xcb_connection_t* connection = xConnection();
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : XCB_NONE;
    std::free(reply);
    return atom;
}

// A window manager has set up its check window on the root (EWMH).
bool aWindowManagerRuns()
{
    xcb_connection_t* connection = xConnection();
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    xcb_get_property_reply_t* check = xcb_get_property_reply(
        connection,
        xcb_get_property(connection, 0, root, atomNamed("_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW, 0, 1),
        nullptr);
    const bool set = check && xcb_get_property_value_length(check) == sizeof(xcb_window_t);
    std::free(check);
    return set;
}

bool hasWindowState(xcb_window_t window)
{
    xcb_connection_t* connection = xConnection();
    const xcb_atom_t wmState = atomNamed("WM_STATE");
    xcb_get_property_reply_t* state = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, wmState, wmState, 0, 2), nullptr);
    const bool set = state && xcb_get_property_value_length(state) > 0;
    std::free(state);
    return set;
}

// Asks for a window of the test's own to be mapped until the window manager
// takes it in (sets its WM_STATE): openbox announces itself before it has
// finished starting, and a request to map a window in that time is lost.
// From then on it manages the program's windows too.
void waitUntilWindowsAreManaged()
{
    xcb_connection_t* connection = xConnection();
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const xcb_window_t probe = xcb_generate_id(connection);
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, probe, screen->root, 0, 0, 10, 10, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    const auto managed = [&] {
        // Mapping a window that is already mapped does nothing.
        xcb_map_window(connection, probe);
        xcb_flush(connection);
        return hasWindowState(probe);
    };
    QTRY_VERIFY_WITH_TIMEOUT(managed(), 15000);
    xcb_destroy_window(connection, probe);
    xcb_flush(connection);
}

QString savedNormal(QPoint main, QPoint challenge, int status)
{
    return QStringLiteral("[OpeningTitle]\nTop=%1\nLeft=%2\nStatus=%3\n\n[GetGame]\nTop=%4\nLeft=%5\n")
        .arg(main.y())
        .arg(main.x())
        .arg(status)
        .arg(challenge.y())
        .arg(challenge.x());
}

// A sound-only alarm at 07:30, set in the dialog and started: the program
// asks for its main window to be minimised.
void startAnAlarm(Harness& h)
{
    ui::TOpeningTitle* main = h.program.OpeningTitle;
    QTest::mouseClick(main->RadioModeItems->button(0), Qt::LeftButton);
    QTest::mouseClick(main->BtnSettei, Qt::LeftButton);
    pickFromList(h.program.Alarm->CBox1, "07");
    pickFromList(h.program.Alarm->CBox2, "30");
    QTest::mouseClick(h.program.Alarm->BtnSettei, Qt::LeftButton);
    QVERIFY(!h.program.Alarm->isVisible());
    QTest::mouseClick(main->BtnKidou, Qt::LeftButton);
    QVERIFY(main->isMinimized());
}

void activate(QWidget* window)
{
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
}

// openbox, with a home of its own, for the rest of the test.
void startTheWindowManager(QProcess& process, const QTemporaryDir& home)
{
    if (process.state() != QProcess::NotRunning)
        return;
    QVERIFY(home.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* folder : {"HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"})
        environment.insert(QString::fromLatin1(folder), home.path());
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
    QVERIFY2(process.waitForStarted(), "openbox did not start (apt-get install openbox)");
    QTRY_VERIFY_WITH_TIMEOUT(aWindowManagerRuns(), 15000);
    waitUntilWindowsAreManaged();
}

} // namespace

class WindowManagerTest : public QObject {
    Q_OBJECT

    QTemporaryDir home_;
    QProcess windowManager_;

private slots:
    // Nothing on this X server minimises: the window stays where it is,
    // drawn, though Qt took the request for done.
    void aWindowLeftOnTheScreenIsSavedAsItIs()
    {
        QVERIFY(!aWindowManagerRuns());
        Harness h;
        ui::TOpeningTitle* main = h.program.OpeningTitle;
        QVERIFY(QTest::qWaitForWindowExposed(main));
        startAnAlarm(h);
        syncWithTheXServer();
        QVERIFY(main->windowHandle()->isExposed());

        QTest::mouseClick(main->Button1, Qt::LeftButton);
        activate(main);
        QTest::mouseClick(main->BtnYame, Qt::LeftButton);
        QCOMPARE(h.programEnds, 1);
        QCOMPARE(QString::fromStdString(readFile(h.iniPath())), savedNormal(main->pos(), h.program.GetGame->pos(), 1));
    }

    void aWindowTheWindowManagerMinimisedIsSavedMinimised()
    {
        startTheWindowManager(windowManager_, home_);
        Harness h("[OpeningTitle]\nTop=30\nLeft=40\nStatus=1\n[GetGame]\nTop=7\nLeft=9\n");
        ui::TOpeningTitle* main = h.program.OpeningTitle;
        QVERIFY(QTest::qWaitForWindowExposed(main));
        startAnAlarm(h);
        QTRY_VERIFY_WITH_TIMEOUT(!main->windowHandle()->isExposed(), 10000);

        // Closed from the task bar, as a minimised window is.
        QVERIFY(main->close());
        QCOMPARE(h.programEnds, 1);
        QCOMPARE(QString::fromStdString(readFile(h.iniPath())),
                 QStringLiteral("[OpeningTitle]\nTop=30\nLeft=40\nStatus=2\n[GetGame]\nTop=7\nLeft=9\n"));
    }

    // Moved 40 px right and 30 px down through the window manager, as a
    // pager or the window menu's Move does.
    void aMovedWindowIsSavedWhereItWasLeft()
    {
        startTheWindowManager(windowManager_, home_);
        Harness h;
        ui::TOpeningTitle* main = h.program.OpeningTitle;
        QVERIFY(QTest::qWaitForWindowExposed(main));
        QTRY_VERIFY_WITH_TIMEOUT(main->frameGeometry() != main->geometry(), 10000);
        const QPoint moved = main->pos() + QPoint(40, 30);
        const int asked = QProcess::execute(QStringLiteral("xdotool"),
                                            {QStringLiteral("windowmove"), QString::number(main->winId()),
                                             QString::number(moved.x()), QString::number(moved.y())});
        QCOMPARE(asked, 0);
        QTRY_COMPARE_WITH_TIMEOUT(main->pos(), moved, 10000);

        activate(main);
        QTest::mouseClick(main->BtnYame, Qt::LeftButton);
        QCOMPARE(h.programEnds, 1);
        QCOMPARE(QString::fromStdString(readFile(h.iniPath())), savedNormal(moved, h.program.GetGame->pos(), 1));
    }

    void cleanupTestCase()
    {
        if (windowManager_.state() == QProcess::NotRunning)
            return;
        windowManager_.terminate();
        if (!windowManager_.waitForFinished(5000))
            windowManager_.kill();
        windowManager_.waitForFinished();
    }
};

} // namespace mezamerun::test

int main(int argc, char** argv)
{
    // The X server comes first: the application connects to it as it starts.
    mezamerun::test::PrivateXServer server;
    const QString problem = mezamerun::test::useForTheApplication(server);
    if (!problem.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(problem));
        return 1;
    }

    QApplication app(argc, argv);
    mezamerun::test::WindowManagerTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "window_manager_test.moc"
