// The whole program on an Xvfb of the test's own, with its clock in the
// test's hands: the X screen saver that came on in the night is off within
// 3 s of the alarm's second, and stays on until then.

#include "harness.h"
#include "power/session_screen_light.h"
#include "private_x_server.h"
#include "user_actions.h"

#include <QApplication>
#include <QButtonGroup>
#include <QTest>


namespace mezamerun::test {
namespace {

constexpr int kScreenLitWithinMs = 3000;

} // namespace

class ScreenLightAlarmTest : public QObject {
    Q_OBJECT

public:
    explicit ScreenLightAlarmTest(QString display) : display_(std::move(display)) {}

private:
    QString display_;

private slots:
    void theScreenSaverEndsAtTheAlarm()
    {
        ScreenSaverProbe probe(display_);
        QVERIFY2(probe.problem().isEmpty(), qPrintable(probe.problem()));
        Harness h;
        // The program's windows light the screen through this, X server alone.
        power::SessionScreenLight light(nullptr);
        int lit = 0;
        const auto lightAsAsked = [&] {
            for (; lit < h.screen.lightings; ++lit)
                light.lightUp();
        };

        // 07:30 with a typing challenge, started, and the night goes by.
        ui::TOpeningTitle* main = h.program.OpeningTitle;
        QTest::mouseClick(main->RadioModeItems->button(1), Qt::LeftButton);
        QTest::mouseClick(main->BtnSettei, Qt::LeftButton);
        pickFromList(h.program.Alarm->CBox1, "07");
        pickFromList(h.program.Alarm->CBox2, "30");
        QTest::mouseClick(h.program.Alarm->BtnSettei, Qt::LeftButton);
        QTest::mouseClick(main->BtnKidou, Qt::LeftButton);
        h.tickAt(7, 29, 58, 400);
        lightAsAsked();

        probe.activate();
        QTRY_VERIFY(probe.isOn());
        h.tickAt(7, 29, 59, 400);
        lightAsAsked();
        syncTheApplicationWithTheXServer();
        QCOMPARE(h.screen.lightings, 0);
        QVERIFY(probe.isOn());

        // The alarm's second: the windows alone do not end the screen saver...
        h.tickAt(7, 30, 0, 400);
        syncTheApplicationWithTheXServer();
        QVERIFY(h.program.GetGame->isVisible());
        QVERIFY(probe.isOn());
        // ...what they ask the screen light for does.
        QVERIFY(h.screen.lightings >= 1);
        lightAsAsked();
        QTRY_VERIFY_WITH_TIMEOUT(!probe.isOn(), kScreenLitWithinMs);

        // Blanked again while it rings: the next tick lights it again.
        probe.activate();
        QTRY_VERIFY(probe.isOn());
        const int before = h.screen.lightings;
        h.tickAt(7, 30, 1, 400);
        QVERIFY(h.screen.lightings > before);
        lightAsAsked();
        QTRY_VERIFY_WITH_TIMEOUT(!probe.isOn(), kScreenLitWithinMs);
    }
};

} // namespace mezamerun::test

int main(int argc, char** argv)
{
    return mezamerun::test::runOnPrivateXServer<QApplication, mezamerun::test::ScreenLightAlarmTest>(argc, argv);
}

#include "screen_light_alarm_test.moc"
