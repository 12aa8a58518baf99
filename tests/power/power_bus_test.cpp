// The locks that keep the machine awake, taken and given back on buses of
// the test's own: python3-dbusmock's logind on one, the desktop's portal or
// power management on another; then buses that are missing, refuse, answer
// late, never answer, or take no more connections; services and buses that
// come later, or restart while an alarm is armed.
//
// A QCoreApplication only: nothing here may touch the process's own session
// bus, which some of these tests point at a bus that never answers.

#include "keep_awake_support.h"
#include "mock_bus.h"
#include "stalled_buses.h"

#include "power/power_bus.h"
#include "power/timed_bus_connection.h"

#include <QDBusArgument>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>

using namespace mezamerun;
using namespace mezamerun::test;
using power::BusAddresses;
using power::PowerBus;

namespace {

const QString kNoBus = QStringLiteral("unix:path=/nonexistent/mezamerun-test-bus");
const QString kThread = QStringLiteral("mezamerun-power");
const QString kTitle = QStringLiteral("メザメルン！");
// Said on standard error when the trouble begins, with what each service did.
const std::string kKeepAwakeLine = "cannot keep the machine awake while the alarm is armed: ";
const std::string kLidLine = "cannot keep a closed lid from suspending the machine";
const QString kLogind = QStringLiteral("org.freedesktop.login1");
const QString kLogindPath = QStringLiteral("/org/freedesktop/login1");

const QString kPortal = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kPortalRequest = QStringLiteral("/org/freedesktop/portal/desktop/request/1_1/mezamerun");
const QString kPower = QStringLiteral("org.freedesktop.PowerManagement");
const QString kPowerPath = QStringLiteral("/org/freedesktop/PowerManagement/Inhibit");
const QString kPowerInterface = QStringLiteral("org.freedesktop.PowerManagement.Inhibit");
constexpr uint kCookie = 4242;

std::string text(const QString& string) { return string.toStdString(); }

QString startWithLogind(MockBus& bus)
{
    const QString problem = bus.start();
    return problem.isEmpty() ? addLogind(bus) : problem;
}

PowerBus::Timing retrying(std::chrono::milliseconds first, std::chrono::milliseconds slowest)
{
    PowerBus::Timing timing;
    timing.firstRetry = first;
    timing.slowestRetry = slowest;
    return timing;
}

qint64 millisecondsTaken(const std::function<void()>& action)
{
    QElapsedTimer timer;
    timer.start();
    action();
    return timer.elapsed();
}

// Threads of this process that carry the name.
int threadsNamed(const QString& name)
{
    int count = 0;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task) + QStringLiteral("/comm"));
        if (comm.open(QIODevice::ReadOnly) && QString::fromUtf8(comm.readAll()).trimmed() == name)
            ++count;
    }
    return count;
}

// The times the thread of this process that carries the name went to sleep
// and was woken again (its voluntary context switches), or -1 without one.
qint64 sleepsOfThread(const QString& name)
{
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task) + QStringLiteral("/comm"));
        if (!comm.open(QIODevice::ReadOnly) || QString::fromUtf8(comm.readAll()).trimmed() != name)
            continue;
        QFile status(tasks.filePath(task) + QStringLiteral("/status"));
        if (!status.open(QIODevice::ReadOnly))
            return -1;
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("voluntary_ctxt_switches:"))
                return line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
        }
    }
    return -1;
}

bool fileHas(const QString& path, const QByteArray& part)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.readAll().contains(part);
}

// The desktop's services on a session bus of their own.
struct Desktop {
    enum Portal { NoPortal, PortalWithoutInhibit, PortalWithInhibit };

    QString start(Portal portal, bool powerManagement)
    {
        QString problem = bus.start();
        if (problem.isEmpty() && portal != NoPortal)
            problem = bus.addMock(kPortal, {kPortal, kPortalPath, QStringLiteral("org.freedesktop.portal.Inhibit")},
                                  QStringLiteral("portal.log"));
        // Each Inhibit hands out a request object that can be closed.
        if (problem.isEmpty() && portal == PortalWithInhibit)
            problem = bus.addMethod(kPortal, kPortalPath, QStringLiteral("org.freedesktop.portal.Inhibit"),
                                    QStringLiteral("Inhibit"), QStringLiteral("sua{sv}"), QStringLiteral("o"),
                                    QStringLiteral("self.AddObject('%1', 'org.freedesktop.portal.Request', {}, "
                                                   "[('Close', '', '', '')])\n"
                                                   "ret = dbus.ObjectPath('%1')")
                                        .arg(kPortalRequest));
        if (problem.isEmpty() && powerManagement)
            problem = bus.addMock(kPower, {kPower, kPowerPath, kPowerInterface}, QStringLiteral("power.log"));
        if (problem.isEmpty() && powerManagement)
            problem = bus.addMethod(kPower, kPowerPath, kPowerInterface, QStringLiteral("Inhibit"),
                                    QStringLiteral("ss"), QStringLiteral("u"),
                                    QStringLiteral("ret = dbus.UInt32(%1)").arg(kCookie));
        if (problem.isEmpty() && powerManagement)
            problem = bus.addMethod(kPower, kPowerPath, kPowerInterface, QStringLiteral("UnInhibit"),
                                    QStringLiteral("u"), QString(), QString());
        return problem;
    }

    MockBus bus;
};

// The environment's bus addresses, put back when this goes.
class BusEnvironment {
public:
    BusEnvironment(const QString& system, const QString& session)
        : system_(qgetenv("DBUS_SYSTEM_BUS_ADDRESS")), session_(qgetenv("DBUS_SESSION_BUS_ADDRESS")),
          hadSystem_(qEnvironmentVariableIsSet("DBUS_SYSTEM_BUS_ADDRESS")),
          hadSession_(qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS"))
    {
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", system.toUtf8());
        qputenv("DBUS_SESSION_BUS_ADDRESS", session.toUtf8());
    }
    ~BusEnvironment()
    {
        hadSystem_ ? qputenv("DBUS_SYSTEM_BUS_ADDRESS", system_) : qunsetenv("DBUS_SYSTEM_BUS_ADDRESS");
        hadSession_ ? qputenv("DBUS_SESSION_BUS_ADDRESS", session_) : qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
    BusEnvironment(const BusEnvironment&) = delete;
    BusEnvironment& operator=(const BusEnvironment&) = delete;

private:
    QByteArray system_, session_;
    bool hadSystem_, hadSession_;
};

} // namespace

namespace QTest {
template <>
char* toString(const PowerBus::Held& held)
{
    return qstrdup(QStringLiteral("sleep %1, lid %2, desktop %3")
                       .arg(held.sleep)
                       .arg(held.lid)
                       .arg(held.desktop)
                       .toUtf8()
                       .constData());
}
} // namespace QTest

class PowerBusTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QString problem = system.start();
        if (problem.isEmpty())
            problem = addLogind(system);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }

    void cleanup()
    {
        // No test leaves a lock behind.
        QTRY_COMPARE(logindLockKinds(system), QStringList());
    }

    void logindLocksFollowTheArmedAlarmAndTheLid()
    {
        RecordedTroubles troubles;
        auto keepAwake = std::make_unique<PowerBus>(BusAddresses{text(system.address()), ""}, troubles.channel());
        const QString sleep = QStringLiteral("sleep");
        const QString lid = QStringLiteral("handle-lid-switch");
        struct Step {
            const char* what;
            bool armed;
            bool lidLocked;
            QStringList locks;
        };
        const Step steps[] = {
            {"armed", true, false, {sleep}},
            {"the wake moment came", true, true, {lid, sleep}},
            {"the alarm ended", false, false, {}},
            {"the lid alone", false, true, {lid}},
            {"armed with the lid held", true, true, {lid, sleep}},
            {"the lid let go, still armed", true, false, {sleep}},
            {"nothing", false, false, {}},
        };
        for (const Step& step : steps) {
            keepAwake->setArmed(step.armed);
            keepAwake->setLidLocked(step.lidLocked);
            const PowerBus::Held expected{step.armed, step.lidLocked, false};
            QTRY_COMPARE(keepAwake->held(), expected);
            QVERIFY2(logindLockKinds(system) == step.locks, step.what);
        }

        keepAwake->setArmed(true);
        QTRY_COMPARE(logindInhibitors(system).size(), 1);
        const LogindInhibitor held = logindInhibitors(system).first();
        QCOMPARE(held.who, kTitle);
        QCOMPARE(held.mode, QStringLiteral("block"));
        QVERIFY(held.why.contains(QStringLiteral("アラーム")));
        // The end gives it back.
        keepAwake.reset();
        QCOMPARE(logindLockKinds(system), QStringList());
        // logind held it although no desktop did: nothing to tell.
        QCOMPARE(troubles.notice.count(), 0u);
        QCOMPARE(troubles.lines(), std::vector<std::string>());
    }

    void theDesktopIsAskedWhileArmed_data()
    {
        QTest::addColumn<int>("portal");
        QTest::addColumn<bool>("powerManagement");
        QTest::addColumn<bool>("portalTakesIt");
        QTest::newRow("portal") << int(Desktop::PortalWithInhibit) << true << true;
        QTest::newRow("power management where there is no portal") << int(Desktop::NoPortal) << true << false;
        QTest::newRow("power management where the portal cannot inhibit")
            << int(Desktop::PortalWithoutInhibit) << true << false;
    }

    void theDesktopIsAskedWhileArmed()
    {
        QFETCH(int, portal);
        QFETCH(bool, powerManagement);
        QFETCH(bool, portalTakesIt);
        Desktop desktop;
        const QString problem = desktop.start(Desktop::Portal(portal), powerManagement);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        MockBus& session = desktop.bus;

        RecordedTroubles troubles;
        auto keepAwake =
            std::make_unique<PowerBus>(BusAddresses{text(kNoBus), text(session.address())}, troubles.channel());
        keepAwake->setArmed(true);
        QTRY_COMPARE(keepAwake->held(), (PowerBus::Held{false, false, true}));

        const QList<QVariantList> portalCalls = session.callsOf(kPortal, kPortalPath, QStringLiteral("Inhibit"));
        const QList<QVariantList> powerCalls = session.callsOf(kPower, kPowerPath, QStringLiteral("Inhibit"));
        if (portalTakesIt) {
            QCOMPARE(portalCalls.size(), 1);
            QCOMPARE(portalCalls[0].size(), 3);
            QCOMPARE(portalCalls[0][0].toString(), QString()); // no parent window
            QCOMPARE(portalCalls[0][1].toUInt(), 4u); // suspend only: the screen may blank and lock
            const auto options = qdbus_cast<QVariantMap>(portalCalls[0][2].value<QDBusArgument>());
            QVERIFY2(options.value(QStringLiteral("reason")).toString().contains(QStringLiteral("アラーム")),
                     qPrintable(options.value(QStringLiteral("reason")).toString()));
            QCOMPARE(powerCalls.size(), 0);
        } else {
            QCOMPARE(powerCalls.size(), 1);
            QCOMPARE(powerCalls[0].value(0).toString(), kTitle);
            QVERIFY(powerCalls[0].value(1).toString().contains(QStringLiteral("アラーム")));
        }

        keepAwake->setArmed(false);
        QTRY_COMPARE(keepAwake->held(), PowerBus::Held{});
        if (portalTakesIt) {
            QTRY_COMPARE(session.callsOf(kPortal, kPortalRequest, QStringLiteral("Close")).size(), 1);
        } else {
            QTRY_COMPARE(session.callsOf(kPower, kPowerPath, QStringLiteral("UnInhibit")).size(), 1);
            QCOMPARE(session.callsOf(kPower, kPowerPath, QStringLiteral("UnInhibit"))[0].value(0).toUInt(), kCookie);
            if (portal == Desktop::PortalWithoutInhibit) // no request was made, so none is closed
                QCOMPARE(session.callsOf(kPortal, kPortalRequest, QStringLiteral("Close")).size(), 0);
        }
        keepAwake.reset();
        // The desktop held it although logind did not: nothing to tell.
        QCOMPARE(troubles.notice.count(), 0u);
        QCOMPARE(troubles.lines(), std::vector<std::string>());
    }

    void aLockThatComesLateIsGivenBack_data()
    {
        QTest::addColumn<int>("answerMs");
        QTest::addColumn<bool>("disarmWhileWaiting");
        // The mock answers a second after the call.
        QTest::newRow("after disarming") << 3000 << true;
        QTest::newRow("after the deadline") << 300 << false;
    }

    void aLockThatComesLateIsGivenBack()
    {
        QFETCH(int, answerMs);
        QFETCH(bool, disarmWhileWaiting);
        MockBus slow;
        QString problem = slow.start();
        if (problem.isEmpty())
            problem = addLogind(slow, QStringLiteral(MEZAMERUN_SLOW_LOGIND));
        QVERIFY2(problem.isEmpty(), qPrintable(problem));

        RecordedTroubles troubles;
        PowerBus::Timing timing;
        timing.answer = std::chrono::milliseconds(answerMs);
        timing.firstRetry = std::chrono::minutes(1); // one call in all
        auto keepAwake =
            std::make_unique<PowerBus>(BusAddresses{text(slow.address()), ""}, troubles.channel(), timing);
        keepAwake->setArmed(true);
        // The call reached logind, whose answer is a second away.
        QTRY_VERIFY(fileHas(slow.logPath(QStringLiteral("logind.log")), "Inhibit \"sleep\""));
        if (disarmWhileWaiting)
            keepAwake->setArmed(false);

        // Waited for: logind handed the lock out, then lost it again.
        QTRY_COMPARE(slow.callsOf(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                                  QStringLiteral("Inhibit"))
                         .size(),
                     1);
        QTRY_COMPARE(logindLockKinds(slow), QStringList());
        QCOMPARE(keepAwake->held(), PowerBus::Held{});
        if (!disarmWhileWaiting) {
            QTRY_COMPARE(troubles.notice.toldSoFar(), std::vector<core::Trouble>{core::Trouble::NoKeepAwake});
            QCOMPARE(troubles.lines(), (std::vector<std::string>{kKeepAwakeLine +
                                                                 "logind on the system bus: no answer within 0.3 s; "
                                                                 "no session bus"}));
        }
        keepAwake.reset();
        QCOMPARE(troubles.notice.count(), disarmWhileWaiting ? 0u : 1u);
        QCOMPARE(troubles.lines().size(), disarmWhileWaiting ? 0u : 1u);
    }

    void hungBusesHoldNothingUp()
    {
        SilentBus silentSystem;
        SilentBus silentSession;
        QVERIFY(silentSystem.listening() && silentSession.listening());
        // As the program finds its buses: through the environment.
        const BusEnvironment environment(silentSystem.address(), silentSession.address());
        StderrCapture standardError;
        RecordingNotice notice;
        core::TroubleChannel troubles(core::TroubleChannel::toStandardError(), &notice);
        auto keepAwake = std::make_unique<PowerBus>(BusAddresses::fromEnvironment(), troubles);
        const QString keepAwakeLine = QStringLiteral("mezamerun: ") + QString::fromStdString(kKeepAwakeLine);

        QElapsedTimer sinceArming;
        sinceArming.start();
        QCOMPARE_LT(millisecondsTaken([&] { keepAwake->setArmed(true); }), 100);
        QCOMPARE_LT(millisecondsTaken([&] { keepAwake->setLidLocked(true); }), 100);

        // Said once, when the deadlines on both buses have passed.
        QTRY_VERIFY_WITH_TIMEOUT(notice.count() >= 1u, 20000);
        QCOMPARE_GE(sinceArming.elapsed(), PowerBus::Timing{}.answer.count());
        QVERIFY(silentSystem.taken() >= 1 && silentSession.taken() >= 1);
        QCOMPARE(notice.toldSoFar()[0], core::Trouble::NoKeepAwake);
        // One line, with what each bus did.
        QCOMPARE(standardError.linesStartingWith(keepAwakeLine + QStringLiteral("logind on the system bus: no answer "
                                                                                "within 3 s; the session bus: no "
                                                                                "answer within 3 s")),
                 1);
        QCOMPARE(keepAwake->held(), PowerBus::Held{});

        // The lid's lock is being asked for on the silent system bus now.
        QCOMPARE_LT(millisecondsTaken([&] { keepAwake->setLidLocked(false); }), 100);
        QCOMPARE_LT(millisecondsTaken([&] { keepAwake->setArmed(false); }), 100);
        QCOMPARE_LT(millisecondsTaken([&] { keepAwake.reset(); }), 1500);
        QCOMPARE(threadsNamed(kThread), 0);
        // Each trouble told once, however often its lock was tried meanwhile.
        const std::vector<core::Trouble> told = notice.toldSoFar();
        QCOMPARE(std::count(told.begin(), told.end(), core::Trouble::NoKeepAwake), 1);
        QVERIFY(std::count(told.begin(), told.end(), core::Trouble::NoLidLock) <= 1);
        QCOMPARE(standardError.linesStartingWith(keepAwakeLine), 1);
    }

    // A night with a desktop service that never answers: the thread sleeps
    // through each wait for its answer instead of looking up every few
    // milliseconds, and still ends at once when the program does.
    void aWaitForAnAnswerSleepsUntilItEnds()
    {
        SilentBus silentSession;
        QVERIFY(silentSession.listening());
        RecordedTroubles troubles;
        PowerBus::Timing timing;
        timing.answer = std::chrono::milliseconds(6000);
        auto keepAwake = std::make_unique<PowerBus>(BusAddresses{text(kNoBus), text(silentSession.address())},
                                                    troubles.channel(), timing);
        keepAwake->setArmed(true);
        QTRY_VERIFY(silentSession.taken() >= 1);
        QTest::qWait(300); // into the wait for the desktop's answer

        const qint64 before = sleepsOfThread(kThread);
        QVERIFY(before >= 0);
        QTest::qWait(2000);
        const qint64 after = sleepsOfThread(kThread);
        // Looking up every 50 ms made 40 here.
        QCOMPARE_LT(after - before, 10);
        QCOMPARE(troubles.notice.count(), 0u); // still waiting

        QCOMPARE_LT(millisecondsTaken([&] { keepAwake.reset(); }), 1500);
        QCOMPARE(threadsNamed(kThread), 0);
    }

    void aConnectStuckInTheKernelDoesNotHoldUpTheEnd()
    {
        FullBus full;
        QVERIFY(full.ready());
        RecordedTroubles troubles;
        auto keepAwake = std::make_unique<PowerBus>(BusAddresses{text(full.address()), ""}, troubles.channel());
        QCOMPARE_LT(millisecondsTaken([&] { keepAwake->setArmed(true); }), 100);
        QTRY_COMPARE(threadsNamed(kThread), 1);

        QCOMPARE_LT(millisecondsTaken([&] { keepAwake.reset(); }), 1500);
        // Left behind in its connect(), not waited for...
        QCOMPARE(threadsNamed(kThread), 1);
        // ...and gone once the connect() returns, saying nothing to an owner that is gone.
        full.close();
        QTRY_COMPARE(threadsNamed(kThread), 0);
        QCOMPARE(troubles.notice.count(), 0u);
        QCOMPARE(troubles.lines().size(), 0u);
    }

    void whenNothingTakesTheLockItIsSaidOnce_data()
    {
        QTest::addColumn<bool>("busesWithoutServices");
        QTest::newRow("no buses at all") << false;
        QTest::newRow("buses without logind or the desktop's services") << true;
    }

    void whenNothingTakesTheLockItIsSaidOnce()
    {
        QFETCH(bool, busesWithoutServices);
        MockBus empty;
        if (busesWithoutServices) {
            const QString problem = empty.start();
            QVERIFY2(problem.isEmpty(), qPrintable(problem));
        }
        const BusAddresses buses = busesWithoutServices
                                       ? BusAddresses{text(empty.address()), text(empty.address())}
                                       : BusAddresses{text(kNoBus), ""};
        RecordedTroubles troubles;
        const PowerBus::Timing timing = retrying(std::chrono::milliseconds(100), std::chrono::milliseconds(200));
        auto keepAwake = std::make_unique<PowerBus>(buses, troubles.channel(), timing);

        keepAwake->setArmed(true);
        QTRY_COMPARE(troubles.notice.toldSoFar(), std::vector<core::Trouble>{core::Trouble::NoKeepAwake});
        QCOMPARE(troubles.linesStartingWith(kKeepAwakeLine), 1);
        const QString line = QString::fromStdString(troubles.lines()[0]);
        if (busesWithoutServices) {
            QVERIFY2(line.contains(QStringLiteral("logind refused")), qPrintable(line));
            QVERIFY2(line.contains(QStringLiteral("portal")) && line.contains(QStringLiteral("power management")),
                     qPrintable(line));
        } else {
            QVERIFY2(line.contains(QStringLiteral("no system bus")), qPrintable(line));
            QVERIFY2(line.contains(QStringLiteral("no session bus")), qPrintable(line));
        }
        // Tried again and again meanwhile, but told once.
        QTest::qWait(1000);
        QCOMPARE(troubles.notice.count(), 1u);
        QCOMPARE(troubles.lines().size(), 1u);

        // The lid's lock is a trouble of its own.
        keepAwake->setLidLocked(true);
        QTRY_COMPARE(troubles.notice.count(), 2u);
        QCOMPARE(troubles.notice.toldSoFar()[1], core::Trouble::NoLidLock);
        QCOMPARE(troubles.linesStartingWith(kLidLine), 1);

        // Released: nothing is missing any more. Armed again: missing again, told again.
        keepAwake->setLidLocked(false);
        keepAwake->setArmed(false);
        QTRY_COMPARE(troubles.notice.withdrawnSoFar().size(), 2u);
        QVERIFY(!troubles.channel().stands(core::Trouble::NoKeepAwake));
        QVERIFY(!troubles.channel().stands(core::Trouble::NoLidLock));
        keepAwake->setArmed(true);
        QTRY_COMPARE(troubles.notice.count(), 3u);
        QCOMPARE(troubles.notice.toldSoFar()[2], core::Trouble::NoKeepAwake);
        QCOMPARE(troubles.linesStartingWith(kKeepAwakeLine), 2);
        keepAwake.reset();
        QCOMPARE(troubles.notice.count(), 3u);
    }

    // logind hangs, answers again, then hangs again, each while an alarm is
    // armed: the notice goes while the lock is held, and the later failure
    // is told again, on standard error too.
    void aFailureAfterTheLockWasHeldAgainIsToldAgain()
    {
        MockBus bus;
        QString problem = startWithLogind(bus);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        RecordedTroubles troubles;
        PowerBus::Timing timing;
        timing.answer = std::chrono::milliseconds(500);
        timing.firstRetry = std::chrono::minutes(1); // held again by arming, not by a retry
        auto keepAwake =
            std::make_unique<PowerBus>(BusAddresses{text(bus.address()), ""}, troubles.channel(), timing);
        const std::string logindHangs =
            kKeepAwakeLine + "logind on the system bus: no answer within 0.5 s; no session bus";
        const auto armWhileLogindHangs = [&] {
            bus.freeze();
            keepAwake->setArmed(true);
            QTRY_VERIFY(keepAwake->settled());
            keepAwake->setArmed(false);
            QTRY_VERIFY(keepAwake->settled());
            bus.thaw();
        };

        armWhileLogindHangs();
        QCOMPARE(troubles.notice.count(), 1u);
        QCOMPARE(troubles.lines(), std::vector<std::string>{logindHangs});

        keepAwake->setArmed(true);
        QTRY_COMPARE(keepAwake->held(), (PowerBus::Held{true, false, false}));
        QTRY_COMPARE(troubles.notice.withdrawnSoFar(), std::vector<core::Trouble>{core::Trouble::NoKeepAwake});
        QCOMPARE(troubles.notice.count(), 1u);
        keepAwake->setArmed(false);
        QTRY_VERIFY(keepAwake->settled());
        QTRY_COMPARE(logindLockKinds(bus), QStringList());

        armWhileLogindHangs();
        QCOMPARE(troubles.notice.count(), 2u);
        QCOMPARE(troubles.notice.toldSoFar()[1], core::Trouble::NoKeepAwake);
        QCOMPARE(troubles.lines(), (std::vector<std::string>{logindHangs, logindHangs}));
        keepAwake.reset();
        QTRY_COMPARE(logindLockKinds(bus), QStringList());
        // Disarming ended it each time.
        QCOMPARE(troubles.notice.withdrawnSoFar().size(), 2u);
    }

    // A service missing at arming, or one that restarts while the alarm is
    // armed (an upgrade in the night), has the locks again as soon as it
    // owns its name, long before the next try would come; the user is told
    // only while none is held.
    void aServiceThatComesOrComesBackGetsItsLocks_data()
    {
        QTest::addColumn<bool>("desktop");
        QTest::addColumn<bool>("restart");
        QTest::newRow("logind, started later") << false << false;
        QTest::newRow("logind, restarted") << false << true;
        QTest::newRow("the portal, started later") << true << false;
        QTest::newRow("the portal, restarted") << true << true;
    }

    void aServiceThatComesOrComesBackGetsItsLocks()
    {
        QFETCH(bool, desktop);
        QFETCH(bool, restart);
        MockBus bus;
        QString problem = bus.start();
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        Desktop portal;
        const auto startService = [&] {
            return desktop ? portal.bus.addMock(kPortal, {QStringLiteral("--template"),
                                                          QStringLiteral(MEZAMERUN_INHIBIT_PORTAL)},
                                                QStringLiteral("portal.log"))
                           : addLogind(bus);
        };
        if (desktop) // the portal's bus is there all along; the portal on it comes and goes
            QVERIFY2((problem = portal.bus.start()).isEmpty(), qPrintable(problem));
        RecordedTroubles troubles;
        PowerBus::Timing timing;
        timing.firstRetry = std::chrono::minutes(1);
        const BusAddresses buses = desktop ? BusAddresses{text(kNoBus), text(portal.bus.address())}
                                           : BusAddresses{text(bus.address()), ""};
        auto keepAwake = std::make_unique<PowerBus>(buses, troubles.channel(), timing);
        const PowerBus::Held locked = desktop ? PowerBus::Held{false, false, true} : PowerBus::Held{true, true, false};
        const auto locksHeld = [&] {
            if (desktop)
                return portal.bus.callsOf(kPortal, kPortalPath, QStringLiteral("Inhibit")).size() == 1;
            return logindLockKinds(bus) == QStringList{QStringLiteral("handle-lid-switch"), QStringLiteral("sleep")};
        };

        if (restart) {
            QVERIFY2((problem = startService()).isEmpty(), qPrintable(problem));
            keepAwake->setArmed(true);
            keepAwake->setLidLocked(!desktop); // the lid's lock is logind's alone
            QTRY_COMPARE(keepAwake->held(), locked);
            QTRY_VERIFY(locksHeld());
            desktop ? portal.bus.stopMock(kPortal) : bus.stopMock(kLogind);
        } else {
            keepAwake->setArmed(true);
            keepAwake->setLidLocked(!desktop);
            QTRY_VERIFY(troubles.notice.count() >= 1u);
        }
        QTRY_VERIFY(keepAwake->held() != locked);

        QElapsedTimer sinceBack;
        sinceBack.start();
        QVERIFY2((problem = startService()).isEmpty(), qPrintable(problem));
        QTRY_VERIFY(locksHeld());
        QTRY_COMPARE(keepAwake->held(), locked);
        QCOMPARE_LT(sinceBack.elapsed(), timing.firstRetry.count());
        // Whatever was told while the locks were missing is withdrawn.
        for (const core::Trouble trouble : troubles.notice.toldSoFar()) {
            const std::vector<core::Trouble> withdrawn = troubles.notice.withdrawnSoFar();
            QVERIFY(std::count(withdrawn.begin(), withdrawn.end(), trouble) >= 1);
        }
        QVERIFY(!troubles.channel().stands(core::Trouble::NoKeepAwake));
        QVERIFY(!troubles.channel().stands(core::Trouble::NoLidLock));
        if (!desktop) {
            keepAwake.reset();
            QTRY_COMPARE(logindLockKinds(bus), QStringList());
        }
    }

    // A system bus that was not running when the alarm was armed (its
    // socket not there yet) is connected to as soon as it starts, long
    // before the next try would come; meanwhile the thread sleeps.
    void aBusThatStartsLaterGetsItsLocks()
    {
        MockBus bus;
        RecordedTroubles troubles;
        PowerBus::Timing timing;
        timing.firstRetry = std::chrono::minutes(1);
        auto keepAwake =
            std::make_unique<PowerBus>(BusAddresses{text(bus.addressToBe()), ""}, troubles.channel(), timing);
        keepAwake->setArmed(true);
        QTRY_VERIFY(troubles.channel().stands(core::Trouble::NoKeepAwake));

        QElapsedTimer sinceStarted;
        sinceStarted.start();
        const QString problem = startWithLogind(bus);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        QTRY_COMPARE(logindLockKinds(bus), QStringList{QStringLiteral("sleep")});
        QCOMPARE_LT(sinceStarted.elapsed(), timing.firstRetry.count());
        QTRY_VERIFY(!troubles.channel().stands(core::Trouble::NoKeepAwake));
        keepAwake.reset();
        QTRY_COMPARE(logindLockKinds(bus), QStringList());
    }

    // A bus binds its socket a moment before it listens. A connection
    // refused in that moment is tried again at once, not a minute later by
    // the clock: here the moment is held open by the test.
    void aBusNotListeningYetWhenItsSocketAppearsIsTriedAgainShortly()
    {
        using power::BusClock;
        MockBus bus;
        const QString address = bus.addressToBe();
        const std::string path = text(address.mid(QStringLiteral("unix:path=").size()));
        power::BusSlot slot(text(address), "system bus");
        std::string problem;
        QVERIFY(!slot.connection(problem));
        QVERIFY(slot.socketWatch() >= 0);

        const int bound = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        QVERIFY(bound >= 0);
        sockaddr_un name{};
        name.sun_family = AF_UNIX;
        QVERIFY(path.size() < sizeof name.sun_path);
        std::memcpy(name.sun_path, path.c_str(), path.size());
        QCOMPARE(::bind(bound, reinterpret_cast<const sockaddr*>(&name), sizeof name), 0);
        pollfd watch{slot.socketWatch(), POLLIN, 0};
        QCOMPARE(::poll(&watch, 1, 5000), 1);
        QVERIFY(slot.socketAppeared());
        QVERIFY(!slot.connection(problem));
        QVERIFY2(slot.awaitsSocket() && slot.retryAt(), "a bus refused as it starts was left to the clock");
        QVERIFY(*slot.retryAt() - BusClock::now() <= std::chrono::milliseconds(500));

        ::close(bound);
        ::unlink(path.c_str());
        const QString started = bus.start();
        QVERIFY2(started.isEmpty(), qPrintable(started));
        // The bus thread's loop: the socket's watch, or the moment to try again.
        const BusClock::time_point deadline = BusClock::now() + std::chrono::seconds(10);
        while (!slot.current() && BusClock::now() < deadline) {
            QVERIFY2(slot.awaitsSocket(), "the starting bus was left to the clock");
            auto until = std::min(deadline, slot.retryAt().value_or(deadline));
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - BusClock::now());
            pollfd appeared{slot.socketWatch(), POLLIN, 0};
            ::poll(&appeared, slot.socketWatch() >= 0 ? 1 : 0, static_cast<int>(std::max<long>(left.count(), 0)));
            if (slot.socketAppeared())
                slot.connection(problem);
        }
        QVERIFY2(slot.current(), problem.c_str());
    }

    // The system bus itself restarts: the program connects again, by its
    // next try, and has logind's locks again.
    void aRestartedBusGetsItsLocksAgain()
    {
        MockBus bus;
        QString problem = startWithLogind(bus);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        RecordedTroubles troubles;
        const PowerBus::Timing timing = retrying(std::chrono::milliseconds(200), std::chrono::milliseconds(400));
        auto keepAwake = std::make_unique<PowerBus>(BusAddresses{text(bus.address()), ""}, troubles.channel(), timing);
        keepAwake->setArmed(true);
        QTRY_COMPARE(logindLockKinds(bus), QStringList{QStringLiteral("sleep")});

        QVERIFY2((problem = bus.restart()).isEmpty(), qPrintable(problem));
        QVERIFY2((problem = addLogind(bus)).isEmpty(), qPrintable(problem));
        QTRY_COMPARE(logindLockKinds(bus), QStringList{QStringLiteral("sleep")});
        QTRY_COMPARE(keepAwake->held(), (PowerBus::Held{true, false, false}));
        keepAwake.reset();
        QTRY_COMPARE(logindLockKinds(bus), QStringList());
    }

    // A lock refused is asked for again, less and less often, and the user
    // is told once, not at each try.
    void aRefusedLockIsAskedForAgainLessOften()
    {
        MockBus bus;
        QString problem = startWithLogind(bus);
        if (problem.isEmpty())
            problem = bus.addMethod(kLogind, kLogindPath, QStringLiteral("org.freedesktop.login1.Manager"),
                                    QStringLiteral("Inhibit"), QStringLiteral("ssss"), QStringLiteral("h"),
                                    QStringLiteral("raise dbus.exceptions.DBusException('not now', "
                                                   "name='org.freedesktop.DBus.Error.AccessDenied')"));
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        RecordedTroubles troubles;
        const PowerBus::Timing timing = retrying(std::chrono::milliseconds(200), std::chrono::milliseconds(800));
        auto keepAwake = std::make_unique<PowerBus>(BusAddresses{text(bus.address()), ""}, troubles.channel(), timing);
        const auto calls = [&] { return bus.callsOf(kLogind, kLogindPath, QStringLiteral("Inhibit")).size(); };

        QElapsedTimer sinceArming;
        sinceArming.start();
        keepAwake->setArmed(true);
        // Waits of 0.2, 0.4 and 0.8 s before the fourth call; without the
        // growing wait it would come after 0.6 s.
        QTRY_VERIFY_WITH_TIMEOUT(calls() >= 4, 10000);
        QCOMPARE_GE(sinceArming.elapsed(), 1400);
        QCOMPARE(troubles.notice.toldSoFar(), std::vector<core::Trouble>{core::Trouble::NoKeepAwake});
        QCOMPARE(troubles.lines().size(), 1u);

        // Disarmed: no more tries.
        keepAwake->setArmed(false);
        QTRY_VERIFY(keepAwake->settled());
        const qsizetype made = calls();
        QTest::qWait(1000);
        QCOMPARE(calls(), made);
    }

private:
    MockBus system;
};

QTEST_GUILESS_MAIN(PowerBusTest)
#include "power_bus_test.moc"
