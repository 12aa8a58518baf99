// With no buses at all (the addresses in the environment point nowhere), the
// program still arms, rings and quits, and says once, on standard error (a
// line for logind, one for the desktop) and in the notice, that it cannot
// keep the machine awake.

#include "harness.h"
#include "keep_awake_support.h"
#include "user_actions.h"

#include "fonts.h"
#include "power/bus_keep_awake.h"
#include "power/system_keep_awake.h"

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
    }

    void theAlarmStartsRingsAndQuitsAndSaysSoOnce()
    {
        const QString said = QStringLiteral("mezamerun: cannot keep the machine awake while the alarm is armed: ");
        StderrCapture standardError;
        RecordingNotice notice;
        Harness h;
        // As main() makes them.
        core::TroubleChannel troubles(core::TroubleChannel::toStandardError(), &notice);
        const auto keepAwake = power::makeSystemKeepAwake(troubles);
        h.keepAwake.forwardTo = keepAwake.get();
        ui::TOpeningTitle* main = h.program.OpeningTitle;
        QTest::mouseClick(main->RadioModeItems->button(0), Qt::LeftButton);
        setTimeInDialog(h, QStringLiteral("07"), QStringLiteral("30"), false);
        QTest::mouseClick(main->BtnKidou, Qt::LeftButton);
        QTRY_COMPARE(notice.count(), 1u);
        const auto [trouble, details] = notice.toldSoFar()[0];
        QCOMPARE(trouble, core::Trouble::NoKeepAwake);
        QVERIFY2(details.find("no system bus") != std::string::npos, details.c_str());
        QCOMPARE(standardError.linesStartingWith(said), 2);

        // Released and armed again: tried again, no second report.
        auto& locks = dynamic_cast<power::BusKeepAwake&>(*keepAwake);
        QTest::mouseClick(main->Button1, Qt::LeftButton);
        QTRY_VERIFY(locks.settled());
        QTest::mouseClick(main->BtnKidou, Qt::LeftButton);
        QTRY_VERIFY(locks.settled());
        h.tickAt(7, 29, 59, 400);
        h.tickAt(7, 30, 0, 400);
        h.tickAt(7, 30, 1, 400);
        QCOMPARE(h.sound.plays.size(), 4u); // two test beeps, then every second
        QTest::mouseClick(main->BtnYame, Qt::LeftButton);
        QCOMPARE(h.programEnds, 1);
        QTRY_VERIFY(locks.settled());
        QCOMPARE(notice.count(), 1u);
        QCOMPARE(standardError.linesStartingWith(said), 2);
    }
};

QTEST_MAIN(NoSystemBusTest)
#include "no_system_bus_test.moc"
