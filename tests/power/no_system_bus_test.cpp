// With no system bus at all (DBUS_SYSTEM_BUS_ADDRESS points nowhere), the
// program still arms, rings and quits, and says once that it cannot keep the
// machine awake.

#include "harness.h"
#include "user_actions.h"

#include "fonts.h"
#include "power/logind_keep_awake.h"

#include <QButtonGroup>
#include <QTest>

using namespace mezamerun;
using namespace mezamerun::test;

class NoSystemBusTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        ui::keepLargeBoldText();
        ui::installFontSubstitutions();
    }

    void theAlarmStartsRingsAndQuitsAndSaysSoOnce()
    {
        Harness h;
        power::LogindKeepAwake logind;
        h.keepAwake.forwardTo = &logind;
        ui::TOpeningTitle* main = h.program.OpeningTitle;
        QTest::mouseClick(main->RadioModeItems->button(0), Qt::LeftButton);
        setTimeInDialog(h, QStringLiteral("07"), QStringLiteral("30"), false);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(
                                               "^mezamerun: cannot keep the machine awake while the alarm is "
                                               "armed: no system bus .*")));
        QTest::mouseClick(main->BtnKidou, Qt::LeftButton);
        QVERIFY(!logind.holdsInhibitor());
        // Released and armed again: no second report.
        QTest::mouseClick(main->Button1, Qt::LeftButton);
        QTest::mouseClick(main->BtnKidou, Qt::LeftButton);

        h.tickAt(7, 29, 59, 400);
        h.tickAt(7, 30, 0, 400);
        h.tickAt(7, 30, 1, 400);
        QCOMPARE(h.sound.plays.size(), 4u); // two test beeps, then every second
        QTest::mouseClick(main->BtnYame, Qt::LeftButton);
        QCOMPARE(h.programEnds, 1);
    }
};

QTEST_MAIN(NoSystemBusTest)
#include "no_system_bus_test.moc"
