// The alarm's notification against python3-dbusmock's notification daemon
// on a bus of the test's own, and on that bus hung. A QCoreApplication
// only: nothing here touches the process's own session bus.

#include "power/mock_bus.h"

#include "notify/desktop_notification.h"
#include "notify/window_activation.h"

#include <QElapsedTimer>
#include <QTest>

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

using namespace mezamerun;
using namespace mezamerun::test;

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const core::AlarmNotice kRinging{"アラーム 07:00", "「アラーム解除」ボタンを押してください。"};

QString startWithService(MockBus& bus)
{
    const QString problem = bus.start();
    return problem.isEmpty() ? bus.addMock(kService, {QStringLiteral("--template"), QStringLiteral("notification_daemon")},
                                           QStringLiteral("notifications.log"))
                             : problem;
}

void emitSignal(MockBus& bus, const QString& name, uint id, const QString& text)
{
    bus.call(kService, kPath, QStringLiteral("org.freedesktop.DBus.Mock"), QStringLiteral("EmitSignal"),
             {kService, name, QStringLiteral("us"), QVariant(QVariantList{id, text})});
}

qint64 millisecondsTaken(const std::function<void()>& action)
{
    QElapsedTimer timer;
    timer.start();
    action();
    return timer.elapsed();
}

// The tokens each choice of the notification handed over, from the bus thread.
struct Openings {
    std::vector<std::string> copy() const
    {
        const std::lock_guard lock(mutex);
        return tokens;
    }
    mutable std::mutex mutex;
    std::vector<std::string> tokens;
};

} // namespace

class DesktopNotificationTest : public QObject {
    Q_OBJECT

private slots:
    // Only the default action of our own notification opens anything, with
    // the token that came just before it, once.
    void theDefaultActionHandsOverTheTokenThatCameWithIt()
    {
        MockBus bus;
        const QString problem = startWithService(bus);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        Openings openings;
        notify::DesktopNotification notification(bus.address().toStdString());
        notification.onOpened([&openings](const std::string& token) {
            const std::lock_guard lock(openings.mutex);
            openings.tokens.push_back(token);
        });
        notification.show(kRinging);
        QTRY_COMPARE(bus.callsOf(kService, kPath, QStringLiteral("Notify")).size(), 1);

        emitSignal(bus, QStringLiteral("ActionInvoked"), 7, QStringLiteral("default")); // not ours
        emitSignal(bus, QStringLiteral("ActionInvoked"), 1, QStringLiteral("snooze"));  // no such action of ours
        emitSignal(bus, QStringLiteral("ActivationToken"), 1, QStringLiteral("token-1"));
        emitSignal(bus, QStringLiteral("ActionInvoked"), 1, QStringLiteral("default"));
        QTRY_COMPARE(openings.copy(), std::vector<std::string>{"token-1"});
        // A token is used once: an older server's action comes without one.
        emitSignal(bus, QStringLiteral("ActionInvoked"), 1, QStringLiteral("default"));
        QTRY_COMPARE(openings.copy(), (std::vector<std::string>{"token-1", ""}));

        // Withdrawn, it opens nothing more.
        notification.show(std::nullopt);
        QTRY_COMPARE(bus.callsOf(kService, kPath, QStringLiteral("CloseNotification")).size(), 1);
        emitSignal(bus, QStringLiteral("ActionInvoked"), 1, QStringLiteral("default"));
        notification.show(kRinging);
        QTRY_COMPARE(bus.callsOf(kService, kPath, QStringLiteral("Notify")).size(), 2);
        QCOMPARE(openings.copy(), (std::vector<std::string>{"token-1", ""}));
    }

    // A bus that stops answering while the notification shows holds up
    // neither the caller nor the end, which gives up the withdrawal.
    void aHungBusHoldsUpNeitherTheCallerNorTheEnd()
    {
        MockBus bus;
        const QString problem = startWithService(bus);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        auto notification = std::make_unique<notify::DesktopNotification>(bus.address().toStdString());
        notification->show(kRinging);
        QTRY_COMPARE(bus.callsOf(kService, kPath, QStringLiteral("Notify")).size(), 1);

        bus.freeze();
        QVERIFY(millisecondsTaken([&] { notification->show(std::nullopt); }) < 50);
        QVERIFY(millisecondsTaken([&] { notification->show(kRinging); }) < 50);
        const qint64 end = millisecondsTaken([&] { notification.reset(); });
        QVERIFY2(end < 600, qPrintable(QStringLiteral("the end took %1 ms").arg(end)));
        bus.thaw();
    }

    void startupIdTimes_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<qint64>("time"); // -1: none
        QTest::newRow("a startup id") << QStringLiteral("shell/mezamerun/1234-0-host_TIME98765") << qint64{98765};
        QTest::newRow("the mark twice: the last counts") << QStringLiteral("a_TIME1_TIME2") << qint64{2};
        QTest::newRow("a Wayland token") << QStringLiteral("0d5b7c1e-4f0a-11ee") << qint64{-1};
        QTest::newRow("no digits") << QStringLiteral("id_TIME") << qint64{-1};
        QTest::newRow("more after the digits") << QStringLiteral("id_TIME12ab") << qint64{-1};
        QTest::newRow("beyond 32 bits") << QStringLiteral("id_TIME4294967296") << qint64{-1};
        QTest::newRow("empty") << QString() << qint64{-1};
    }

    void startupIdTimes()
    {
        QFETCH(QString, token);
        QFETCH(qint64, time);
        const std::optional<unsigned int> found = notify::startupIdTime(token.toStdString());
        QCOMPARE(found ? qint64{*found} : qint64{-1}, time);
    }
};

QTEST_GUILESS_MAIN(DesktopNotificationTest)
#include "desktop_notification_test.moc"
