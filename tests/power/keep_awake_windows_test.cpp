// The locks of an armed alarm as the program's windows ask for them, driven
// as a user drives them, against python3-dbusmock's logind on a bus of the
// test's own.

#include "harness.h"
#include "keep_awake_support.h"
#include "mock_bus.h"
#include "user_actions.h"

#include "fonts.h"
#include "power/power_bus.h"

#include <QButtonGroup>
#include <QLabel>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

using namespace mezamerun;
using namespace mezamerun::test;

namespace {

const QString kSleep = QStringLiteral("sleep");
const QString kLid = QStringLiteral("handle-lid-switch");

void setAndStart(Harness& h, int method)
{
    ui::TOpeningTitle* main = h.program.OpeningTitle;
    QTest::mouseClick(main->RadioModeItems->button(method), Qt::LeftButton);
    setTimeInDialog(h, QStringLiteral("07"), QStringLiteral("30"), false);
    QTest::mouseClick(main->BtnKidou, Qt::LeftButton);
}

} // namespace

class KeepAwakeWindowsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        ui::keepLargeBoldText();
        QString problem = system.start();
        if (problem.isEmpty())
            problem = addLogind(system);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }

    void init()
    {
        h = std::make_unique<Harness>();
        keepAwake = std::make_unique<power::PowerBus>(power::BusAddresses{system.address().toStdString(), ""},
                                                      troubles.channel());
        h->keepAwake.forwardTo = keepAwake.get();
    }

    void cleanup()
    {
        keepAwake.reset();
        h.reset();
        QCOMPARE(logindLockKinds(system), QStringList());
        // logind took every lock asked for: nothing to tell.
        QCOMPARE(troubles.notice.count(), 0u);
        QCOMPARE(troubles.lines(), std::vector<std::string>());
    }

    void startHoldsTheSleepLockUntilRelease()
    {
        QTest::mouseClick(h->program.OpeningTitle->Button1, Qt::LeftButton);
        QVERIFY(keepAwake->settled()); // nothing armed: nothing asked for
        setAndStart(*h, 0);
        QTRY_COMPARE(logindLockKinds(system), QStringList{kSleep});
        // Pressed again while armed: still one.
        QTest::mouseClick(h->program.OpeningTitle->BtnKidou, Qt::LeftButton);
        QTRY_VERIFY(keepAwake->settled());
        QCOMPARE(logindLockKinds(system), QStringList{kSleep});
        QTest::mouseClick(h->program.OpeningTitle->Button1, Qt::LeftButton);
        QTRY_COMPARE(logindLockKinds(system), QStringList());
    }

    void theLidIsHeldFromTheWakeMomentUntilTheChallengeIsSolved()
    {
        setAndStart(*h, 1);
        h->tickAt(7, 28, 58, 400);
        QTRY_VERIFY(keepAwake->settled());
        QCOMPARE(logindLockKinds(system), QStringList{kSleep});
        // A minute before the alarm, the wake moment.
        h->tickAt(7, 29, 0, 400);
        QTRY_COMPARE(logindLockKinds(system), (QStringList{kLid, kSleep}));
        h->tickAt(7, 30, 0, 400);
        QVERIFY(h->program.GetGame->isVisible());
        QTRY_VERIFY(keepAwake->settled());
        QCOMPARE(logindLockKinds(system), (QStringList{kLid, kSleep}));
        QInputMethodEvent commit;
        commit.setCommitString(h->program.GetGame->Look1->text());
        QApplication::sendEvent(h->program.GetGame->Write1, &commit);
        QVERIFY(!h->program.GetGame->isVisible());
        QTRY_COMPARE(logindLockKinds(system), QStringList());
    }

    void theEndOfTheProgramEndsTheLocks()
    {
        setAndStart(*h, 0);
        h->tickAt(7, 29, 30, 400);
        QTRY_COMPARE(logindLockKinds(system), (QStringList{kLid, kSleep}));
        QTest::mouseClick(h->program.OpeningTitle->BtnYame, Qt::LeftButton);
        QCOMPARE(h->programEnds, 1);
        // The program's objects go when it ends; so do the locks, by then.
        keepAwake.reset();
        QCOMPARE(logindLockKinds(system), QStringList());
    }

private:
    MockBus system;
    RecordedTroubles troubles;
    std::unique_ptr<Harness> h;
    std::unique_ptr<power::PowerBus> keepAwake;
};

QTEST_MAIN(KeepAwakeWindowsTest)
#include "keep_awake_windows_test.moc"
