// Run on two screens of known size: a 1920 × 1080 primary and a 1280 × 1024
// monitor to its left (two_screens.json).

#include "harness.h"

#include "fonts.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>

using namespace mezamerun;
using test::Harness;
using test::readFile;

class ScreensTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        ui::keepLargeBoldText();
        QList<QRect> screens;
        for (const QScreen* screen : QGuiApplication::screens())
            screens << screen->geometry();
        QCOMPARE(screens.size(), 2);
        QVERIFY(screens.contains(QRect(0, 0, 1920, 1080)));
        QVERIFY(screens.contains(QRect(-1280, 0, 1280, 1024)));
    }

    // Stored places apply as stored wherever a title bar can be reached, the
    // left monitor's negative ones included; a window off every screen moves
    // wholly onto the nearest one, as little as it takes. The settings file is
    // not rewritten for it. Placed before the desktop framed them, the
    // windows count a title bar and thin borders around their client areas:
    // 558 × 385 for the main window, 553 × 265 for the challenge window.
    void storedPlacesOnTodaysScreens_data()
    {
        QTest::addColumn<QPoint>("mainStored");
        QTest::addColumn<QPoint>("challengeStored");
        QTest::addColumn<QPoint>("mainAt");
        QTest::addColumn<QPoint>("challengeAt");
        QTest::newRow("on the primary") << QPoint(40, 30) << QPoint(185, 225) << QPoint(40, 30) << QPoint(185, 225);
        QTest::newRow("on the left monitor") << QPoint(-1000, 100) << QPoint(-700, 400) << QPoint(-1000, 100)
                                             << QPoint(-700, 400);
        QTest::newRow("on a monitor unplugged since") << QPoint(2500, 300) << QPoint(2600, 900)
                                                      << QPoint(1920 - 558, 300) << QPoint(1920 - 553, 1080 - 265);
        QTest::newRow("below every screen") << QPoint(100, 5000) << QPoint(-900, 1100) << QPoint(100, 1080 - 385)
                                            << QPoint(-900, 1024 - 265);
    }

    void storedPlacesOnTodaysScreens()
    {
        QFETCH(QPoint, mainStored);
        QFETCH(QPoint, challengeStored);
        QFETCH(QPoint, mainAt);
        QFETCH(QPoint, challengeAt);
        const std::string stored = QStringLiteral("[OpeningTitle]\nTop=%1\nLeft=%2\nStatus=1\n[GetGame]\nTop=%3\nLeft=%4\n")
                                       .arg(mainStored.y())
                                       .arg(mainStored.x())
                                       .arg(challengeStored.y())
                                       .arg(challengeStored.x())
                                       .toStdString();
        Harness h(stored);
        QCOMPARE(h.program.OpeningTitle->pos(), mainAt);
        QCOMPARE(h.program.GetGame->pos(), challengeAt);
        for (const QWidget* window : {static_cast<QWidget*>(h.program.OpeningTitle), static_cast<QWidget*>(h.program.GetGame)}) {
            bool whole = false;
            for (const QScreen* screen : QGuiApplication::screens())
                whole = whole || screen->geometry().contains(QRect(window->pos(), window->frameGeometry().size()));
            QVERIFY2(whole, window->metaObject()->className());
        }
        // The dialog, About and Help open at the main window's corner, each
        // kept reachable for its own width.
        for (QWidget* opensAtMain : {static_cast<QWidget*>(h.program.Alarm), static_cast<QWidget*>(h.program.HelpForm)}) {
            const QRect titleBar(opensAtMain->pos(), QSize(opensAtMain->frameGeometry().width(), 24));
            bool reachable = false;
            for (const QScreen* screen : QGuiApplication::screens())
                reachable = reachable || screen->geometry().intersected(titleBar).height() == 24;
            QVERIFY2(reachable, opensAtMain->metaObject()->className());
        }
        QCOMPARE(readFile(h.iniPath()), stored);
        QCOMPARE(h.profile.writes, 0);
    }
};

QTEST_MAIN(ScreensTest)
#include "screens_test.moc"
