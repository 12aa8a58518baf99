// The windows on an Xvfb of the test's own, first with no window manager,
// which leaves a window the program minimises on the screen as some desktops
// do, then under openbox, which minimises it and moves it: the close saves
// what the window really is and where it really stands.

#include "harness.h"
#include "private_x_server.h"
#include "user_actions.h"
#include "x_client.h"

#include <QApplication>
#include <QButtonGroup>
#include <QProcess>
#include <QTest>
#include <QWindow>

namespace mezamerun::test {
namespace {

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

} // namespace

class WindowManagerTest : public QObject {
    Q_OBJECT

public:
    explicit WindowManagerTest(const QString& display) : eyes_(display) {}

private:
    XClient eyes_;
    // openbox, for the rest of the test once started.
    PrivateWindowManager windowManager_;

    void startTheWindowManager()
    {
        if (!windowManager_.running())
            QVERIFY(windowManager_.start(eyes_));
    }

private slots:
    // Nothing on this X server minimises: the window stays where it is,
    // drawn, though Qt took the request for done.
    void aWindowLeftOnTheScreenIsSavedAsItIs()
    {
        QVERIFY(!eyes_.windowManagerRuns());
        Harness h;
        ui::TOpeningTitle* main = h.program.OpeningTitle;
        QVERIFY(QTest::qWaitForWindowExposed(main));
        startAnAlarm(h);
        syncTheApplicationWithTheXServer();
        QVERIFY(main->windowHandle()->isExposed());

        QTest::mouseClick(main->Button1, Qt::LeftButton);
        activate(main);
        QTest::mouseClick(main->BtnYame, Qt::LeftButton);
        QCOMPARE(h.programEnds, 1);
        QCOMPARE(QString::fromStdString(readFile(h.iniPath())), savedNormal(main->pos(), h.program.GetGame->pos(), 1));
    }

    void aWindowTheWindowManagerMinimisedIsSavedMinimised()
    {
        startTheWindowManager();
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
        startTheWindowManager();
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
};

} // namespace mezamerun::test

int main(int argc, char** argv)
{
    return mezamerun::test::runOnPrivateXServer<QApplication, mezamerun::test::WindowManagerTest>(argc, argv);
}

#include "window_manager_test.moc"
