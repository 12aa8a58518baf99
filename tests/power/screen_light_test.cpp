// The screen lit for a ringing alarm, on an X server and session buses of the
// test's own: the X screen saver is ended within the alarm's second, the
// session's screen saver service hears of user activity, and neither a
// silent service nor a hung or full bus holds the caller up or gets calls
// piled up.

#include "power/power_bus.h"
#include "power/session_screen_light.h"
#include "power/system_power.h"
#include "private_session_bus.h"
#include "private_x_server.h"
#include "stalled_buses.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <utility>

namespace mezamerun::test {
namespace {

// Longer than this and the alarm's ticks would stutter.
constexpr qint64 kLongestLightUpMs = 50;
// Off within 3 s of the alarm's second, while the user is still being called.
constexpr int kScreenLitWithinMs = 3000;
constexpr int kPatienceMs = 10000;

using Bus = PrivateSessionBus::ScreenSaver;
const QString kThread = QStringLiteral("mezamerun-power");

// The screen light as the program makes it, on the power layer's bus thread.
struct BusLight {
    explicit BusLight(const QString& address, std::chrono::milliseconds answer = power::PowerTiming{}.activityAnswer)
        : bus({"", address.toStdString()}, troubles, withAnswer(answer)), light(&bus)
    {
    }
    static power::PowerTiming withAnswer(std::chrono::milliseconds answer)
    {
        power::PowerTiming timing;
        timing.activityAnswer = answer;
        return timing;
    }

    core::TroubleChannel troubles{{}};
    power::PowerBus bus;
    power::SessionScreenLight light;
};

// This process's threads that go by `name`, as the system lists them.
int threadsNamed(const QString& name)
{
    int count = 0;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
        if (comm.open(QIODevice::ReadOnly) && QString::fromUtf8(comm.readAll()).trimmed() == name)
            ++count;
    }
    return count;
}

} // namespace

class ScreenLightTest : public QObject {
    Q_OBJECT

public:
    explicit ScreenLightTest(QString display) : display_(std::move(display)) {}

private:
    // Lights up as the ringing ticks do, but faster, until `done` holds or
    // the time is up; every call must return at once.
    bool lightUntil(core::ScreenLight& light, const std::function<bool()>& done, int timeoutMs = kPatienceMs)
    {
        QElapsedTimer waited;
        waited.start();
        while (!done()) {
            if (waited.elapsed() > timeoutMs)
                return false;
            timedLightUp(light);
            QTest::qWait(20);
        }
        return true;
    }

    void timedLightUp(core::ScreenLight& light)
    {
        QElapsedTimer call;
        call.start();
        light.lightUp();
        longestLightUpMs_ = std::max(longestLightUpMs_, call.elapsed());
    }

    // The screen saver comes on as it would after an idle night.
    void blank(ScreenSaverProbe& probe)
    {
        probe.activate();
        QTRY_VERIFY(probe.isOn());
    }

    QString display_;
    qint64 longestLightUpMs_ = 0;

private slots:
    void init() { longestLightUpMs_ = 0; }

    void cleanup() { QVERIFY2(longestLightUpMs_ < kLongestLightUpMs, qPrintable(QString::number(longestLightUpMs_))); }

    void theXScreenSaverEndsAtTheAlarmAndAtEachTick()
    {
        // The program's own choice, with no session bus in its environment.
        core::TroubleChannel troubles{{}};
        const power::SystemPower power = power::makeSystemPower(troubles);
        core::ScreenLight* light = power.screenLight.get();
        ScreenSaverProbe probe(display_);
        QVERIFY2(probe.problem().isEmpty(), qPrintable(probe.problem()));

        blank(probe);
        timedLightUp(*light);
        QTRY_VERIFY_WITH_TIMEOUT(!probe.isOn(), kScreenLitWithinMs);

        // Blanked again while it rings: the next tick lights it again.
        blank(probe);
        timedLightUp(*light);
        QTRY_VERIFY_WITH_TIMEOUT(!probe.isOn(), kScreenLitWithinMs);
    }

    void theSessionsScreenSaverHearsOfActivity()
    {
        PrivateSessionBus bus;
        const QString problem = bus.start(Bus::Answering);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        BusLight lit(bus.address());
        core::ScreenLight& light = lit.light;

        timedLightUp(light);
        QTRY_COMPARE_WITH_TIMEOUT(bus.activityCalls(), 1, kPatienceMs);
        // Each tick tells it again once the last call was answered.
        QVERIFY(lightUntil(light, [&] { return bus.activityCalls() >= 3; }));
    }

    void aScreenSaverAtTheOlderPathIsFound()
    {
        PrivateSessionBus bus;
        const QString problem = bus.start(Bus::AnsweringAtOldPath);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        BusLight lit(bus.address());
        core::ScreenLight& light = lit.light;

        // One ask is enough: the other path is tried as soon as the first is unknown.
        timedLightUp(light);
        QTRY_COMPARE_WITH_TIMEOUT(bus.activityCalls(), 1, kPatienceMs);
        QVERIFY(lightUntil(light, [&] { return bus.activityCalls() >= 2; }));
    }

    // A desktop without a screen saver service is not called at every
    // ringing second; one that starts its service later hears of activity.
    void aScreenSaverThatStartsLaterHearsOfActivity()
    {
        PrivateSessionBus bus;
        QString problem = bus.start(Bus::Missing);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        BusLight lit(bus.address());
        core::ScreenLight& light = lit.light;
        for (int tick = 0; tick < 5; ++tick) {
            timedLightUp(light);
            QTest::qWait(20);
        }

        QVERIFY2((problem = bus.addScreenSaver(Bus::Answering)).isEmpty(), qPrintable(problem));
        QVERIFY(lightUntil(light, [&] { return bus.activityCalls() >= 1; }));
    }

    void aSilentScreenSaverGetsOneCallAtATime()
    {
        PrivateSessionBus bus;
        const QString problem = bus.start(Bus::Silent);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        BusLight lit(bus.address());
        core::ScreenLight& light = lit.light;

        timedLightUp(light);
        QTRY_COMPARE_WITH_TIMEOUT(bus.activityCalls(), 1, kPatienceMs);
        // A second of ticks, well within the answer timeout: none adds a call.
        QElapsedTimer ringing;
        ringing.start();
        int asks = 0;
        while (ringing.elapsed() < 1000) {
            timedLightUp(light);
            ++asks;
            QTest::qWait(20);
        }
        QVERIFY(asks > 10);
        QCOMPARE(bus.activityCalls(), 1);
    }

    void aSilentScreenSaverIsAskedAgainAfterTheTimeout()
    {
        PrivateSessionBus bus;
        const QString problem = bus.start(Bus::Silent);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        constexpr std::chrono::milliseconds timeout{300};
        BusLight lit(bus.address(), timeout);
        core::ScreenLight& light = lit.light;

        QElapsedTimer sinceFirst;
        sinceFirst.start();
        timedLightUp(light);
        QTRY_COMPARE_WITH_TIMEOUT(bus.activityCalls(), 1, kPatienceMs);
        QVERIFY(lightUntil(light, [&] { return bus.activityCalls() >= 2; }));
        QVERIFY2(sinceFirst.elapsed() >= timeout.count(), qPrintable(QString::number(sinceFirst.elapsed())));
    }

    void aHungSessionBusLeavesTheXScreenSaverToBeEnded()
    {
        PrivateSessionBus bus;
        const QString problem = bus.start(Bus::Answering);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        ScreenSaverProbe probe(display_);
        QVERIFY2(probe.problem().isEmpty(), qPrintable(probe.problem()));
        auto lit = std::make_unique<BusLight>(bus.address());
        core::ScreenLight* light = &lit->light;

        blank(probe);
        bus.freeze();
        // The first ask finds the bus hung while connecting; the ticks go on regardless.
        QVERIFY(lightUntil(*light, [&] { return !probe.isOn(); }, kScreenLitWithinMs));
        for (int tick = 0; tick < 10; ++tick) {
            timedLightUp(*light);
            QTest::qWait(20);
        }
        QCOMPARE(bus.activityCalls(), 0);

        // Nor does the bus hold up the end of the program.
        QElapsedTimer ending;
        ending.start();
        lit.reset();
        QVERIFY2(ending.elapsed() < 1000, qPrintable(QString::number(ending.elapsed())));
    }

    void aCallWaitingOnAHungBusGoesThroughWhenItAnswersAgain()
    {
        PrivateSessionBus bus;
        const QString problem = bus.start(Bus::Answering);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        // Patient enough that the call is still waiting however slowly this runs.
        BusLight lit(bus.address(), std::chrono::minutes(1));
        core::ScreenLight& light = lit.light;

        bus.freeze();
        for (int tick = 0; tick < 10; ++tick) {
            timedLightUp(light);
            QTest::qWait(20);
        }
        bus.thaw();
        QTRY_COMPARE_WITH_TIMEOUT(bus.activityCalls(), 1, kPatienceMs);
        // And the ticks after it are heard as before.
        QVERIFY(lightUntil(light, [&] { return bus.activityCalls() >= 2; }));
    }

    void aSessionBusTakingNoConnectionsHoldsNothingUp()
    {
        FullBus full;
        QVERIFY(full.ready());
        ScreenSaverProbe probe(display_);
        QVERIFY2(probe.problem().isEmpty(), qPrintable(probe.problem()));
        auto lit = std::make_unique<BusLight>(full.address());
        core::ScreenLight* light = &lit->light;

        // The bus thread waits in connect(), where no deadline reaches it.
        blank(probe);
        QVERIFY(lightUntil(*light, [&] { return !probe.isOn(); }, kScreenLitWithinMs));
        QTRY_COMPARE(threadsNamed(kThread), 1);

        // The end of the program does not wait for it, and it goes once connect() gives up.
        QElapsedTimer ending;
        ending.start();
        lit.reset();
        QVERIFY2(ending.elapsed() < 1500, qPrintable(QString::number(ending.elapsed())));
        QCOMPARE(threadsNamed(kThread), 1);
        full.close();
        QTRY_COMPARE(threadsNamed(kThread), 0);
    }

    void anAbsentSessionBusLeavesTheXScreenSaverToBeEnded()
    {
        ScreenSaverProbe probe(display_);
        QVERIFY2(probe.problem().isEmpty(), qPrintable(probe.problem()));
        BusLight lit(QStringLiteral("unix:path=/nonexistent/mezamerun-test-bus"));
        core::ScreenLight& light = lit.light;

        blank(probe);
        QVERIFY(lightUntil(light, [&] { return !probe.isOn(); }, kScreenLitWithinMs));
        // Every tick tries the bus again, and each gives up at once.
        for (int tick = 0; tick < 10; ++tick) {
            timedLightUp(light);
            QTest::qWait(20);
        }
    }
};

} // namespace mezamerun::test

int main(int argc, char** argv)
{
    // Only the buses these tests start are used, never the desktop's own.
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    return mezamerun::test::runOnPrivateXServer<QGuiApplication, mezamerun::test::ScreenLightTest>(argc, argv);
}

#include "screen_light_test.moc"
