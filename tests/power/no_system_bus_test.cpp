// With no buses at all (the addresses in the environment point nowhere), the
// program still arms, rings and quits, and says on standard error (with
// what each bus did) and in the notice that it cannot keep the machine
// awake, once for each arming, nor hold off the lid's suspend.

#include "harness.h"
#include "keep_awake_support.h"
#include "user_actions.h"

#include "fonts.h"
#include "power/power_bus.h"
#include "power/system_power.h"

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
        const auto power = power::makeSystemPower(troubles);
        h.keepAwake.forwardTo = power.keepAwake.get();
        ui::TOpeningTitle* main = h.program.OpeningTitle;
        QTest::mouseClick(main->RadioModeItems->button(0), Qt::LeftButton);
        setTimeInDialog(h, QStringLiteral("07"), QStringLiteral("30"), false);
        QTest::mouseClick(main->BtnKidou, Qt::LeftButton);
        QTRY_COMPARE(notice.toldSoFar(), std::vector<core::Trouble>{core::Trouble::NoKeepAwake});
        QCOMPARE(standardError.linesStartingWith(said + QStringLiteral("no system bus")), 1);

        // Released: nothing is missing. Armed again: told again.
        auto& locks = dynamic_cast<power::PowerBus&>(*power.keepAwake);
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
        // From the wake moment on, the lid's lock is missing too.
        QCOMPARE(notice.toldSoFar(), (std::vector<core::Trouble>{core::Trouble::NoKeepAwake,
                                                                 core::Trouble::NoKeepAwake,
                                                                 core::Trouble::NoLidLock}));
        QCOMPARE(standardError.linesStartingWith(said), 2);
    }
};

QTEST_MAIN(NoSystemBusTest)
#include "no_system_bus_test.moc"
