// The real logind inhibitor of an armed alarm, against python3-dbusmock's
// logind on a private system bus, with the program's windows driven as a
// user drives them.

#include "harness.h"
#include "private_system_bus.h"
#include "user_actions.h"

#include "fonts.h"
#include "power/logind_keep_awake.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QButtonGroup>
#include <QLabel>
#include <QTest>

#include <memory>

using namespace mezamerun;
using namespace mezamerun::test;

namespace {

struct Inhibitor {
    QString what, who, why, mode;
};

// What logind holds now, as ListInhibitors tells it.
QList<Inhibitor> inhibitors()
{
    const QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("ListInhibitors"));
    const QDBusMessage reply = QDBusConnection::systemBus().call(call);
    QList<Inhibitor> held;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return held;
    const auto list = reply.arguments().first().value<QDBusArgument>();
    list.beginArray();
    while (!list.atEnd()) {
        Inhibitor inhibitor;
        uint uid = 0;
        uint pid = 0;
        list.beginStructure();
        list >> inhibitor.what >> inhibitor.who >> inhibitor.why >> inhibitor.mode >> uid >> pid;
        list.endStructure();
        held << inhibitor;
    }
    list.endArray();
    return held;
}

qsizetype heldCount() { return inhibitors().size(); }

void setAndStart(Harness& h, int method)
{
    ui::TOpeningTitle* main = h.program.OpeningTitle;
    QTest::mouseClick(main->RadioModeItems->button(method), Qt::LeftButton);
    setTimeInDialog(h, QStringLiteral("07"), QStringLiteral("30"), false);
    QTest::mouseClick(main->BtnKidou, Qt::LeftButton);
}

} // namespace

class LogindKeepAwakeTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        ui::keepLargeBoldText();
        ui::installFontSubstitutions();
        const QString problem = bus.start();
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }

    void init()
    {
        h = std::make_unique<Harness>();
        logind = std::make_unique<power::LogindKeepAwake>();
        h->keepAwake.forwardTo = logind.get();
    }

    void cleanup()
    {
        logind.reset();
        h.reset();
        QTRY_COMPARE(heldCount(), 0);
    }

    void startTakesASleepAndIdleBlockAndReleaseEndsIt()
    {
        QCOMPARE(heldCount(), 0);
        QTest::mouseClick(h->program.OpeningTitle->Button1, Qt::LeftButton);
        QCOMPARE(heldCount(), 0); // nothing armed: a release holds nothing either
        setAndStart(*h, 0);
        const QList<Inhibitor> held = inhibitors();
        QCOMPARE(held.size(), 1);
        QCOMPARE(held[0].what, QStringLiteral("sleep:idle"));
        QCOMPARE(held[0].who, QStringLiteral("メザメルン！"));
        QVERIFY(!held[0].why.isEmpty());
        QCOMPARE(held[0].mode, QStringLiteral("block"));

        // Pressed again while armed: still one.
        QTest::mouseClick(h->program.OpeningTitle->BtnKidou, Qt::LeftButton);
        QCOMPARE(heldCount(), 1);
        QTest::mouseClick(h->program.OpeningTitle->Button1, Qt::LeftButton);
        QVERIFY(!logind->holdsInhibitor());
        QTRY_COMPARE(heldCount(), 0);
    }

    void aSolvedChallengeEndsTheBlock()
    {
        setAndStart(*h, 1);
        h->tickAt(7, 29, 59, 400);
        h->tickAt(7, 30, 0, 400);
        QCOMPARE(heldCount(), 1);
        QInputMethodEvent commit;
        commit.setCommitString(h->program.GetGame->Look1->text());
        QApplication::sendEvent(h->program.GetGame->Write1, &commit);
        QVERIFY(!h->program.GetGame->isVisible());
        QTRY_COMPARE(heldCount(), 0);
    }

    void theEndOfTheProgramEndsTheBlock()
    {
        setAndStart(*h, 0);
        QCOMPARE(heldCount(), 1);
        QTest::mouseClick(h->program.OpeningTitle->BtnYame, Qt::LeftButton);
        QCOMPARE(h->programEnds, 1);
        // The program's objects go when it ends; so does the descriptor.
        logind.reset();
        QTRY_COMPARE(heldCount(), 0);
    }

private:
    PrivateSystemBus bus;
    std::unique_ptr<Harness> h;
    std::unique_ptr<power::LogindKeepAwake> logind;
};

QTEST_MAIN(LogindKeepAwakeTest)
#include "logind_keep_awake_test.moc"
