#include "harness.h"
#include "user_actions.h"

#include "core/trouble_channel.h"
#include "fonts.h"
#include "notice_window.h"

#include "sound/desktop_sound_service.h"

#include <QApplication>
#include <QMessageBox>
#include <QTest>

#include <functional>
#include <thread>

using namespace mezamerun;
using test::Harness;

class NoticeTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        ui::keepLargeBoldText();
    }

    // The start button's test beep finds nothing that can play it: the user
    // reads why, while the alarm is armed all the same and every window
    // stays usable.
    void aStartThatCannotBeHeardSaysSoAndHoldsNothingUp()
    {
        ui::NoticeWindows notices;
        int bells = 0;
        QStringList reported;
        core::TroubleChannel troubles(
            [&reported](const std::string& line) { reported << QString::fromStdString(line); }, &notices);
        sound::DesktopSoundService nowhere({}, [&bells] { ++bells; }, troubles, {});
        Harness h(std::nullopt, &nowhere);
        test::setTimeInDialog(h, QStringLiteral("07"), QStringLiteral("30"), false);
        QVERIFY(!notices.windowFor(core::Trouble::NoSound));

        QTest::mouseClick(h.program.OpeningTitle->BtnKidou, Qt::LeftButton);

        QMessageBox* notice = notices.windowFor(core::Trouble::NoSound);
        QVERIFY(notice);
        QVERIFY(notice->isVisible());
        QVERIFY(notice->text().startsWith(QStringLiteral("アラームの音を鳴らせません。")));
        QCOMPARE(notice->windowTitle(), QStringLiteral("メザメルン！のお知らせ"));
        QCOMPARE(notice->windowModality(), Qt::NonModal);
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
        QCOMPARE(bells, 1);
        // Clear of the main window and its release button.
        QVERIFY(!notice->frameGeometry().intersects(h.program.OpeningTitle->frameGeometry()));
        QCOMPARE(h.program.alarm.OpeningTitle.RunState, core::run_state::Started);
        QVERIFY(h.program.OpeningTitle->isMinimized());

        // The main window still answers while the notice is up.
        h.program.OpeningTitle->setWindowState(Qt::WindowNoState);
        QTest::mouseClick(h.program.OpeningTitle->BtnHelp, Qt::LeftButton);
        QVERIFY(h.program.HelpForm->isVisible());
        QTest::mouseClick(h.program.OpeningTitle->Button1, Qt::LeftButton);
        QCOMPARE(h.program.alarm.OpeningTitle.RunState, core::run_state::Released);
        QVERIFY(notice->isVisible());

        // A second Start that cannot be heard either tells nothing new.
        notice->close();
        QTest::mouseClick(h.program.OpeningTitle->BtnKidou, Qt::LeftButton);
        QVERIFY(!notice->isVisible());
        QCOMPARE(bells, 2);
    }

    // Told from a sound thread, the notice still comes up on the GUI thread.
    void aNoticeToldFromAnotherThreadShowsOnTheGuiThread()
    {
        ui::NoticeWindows notices;
        std::thread soundThread([&notices] { notices.tell(core::Trouble::NoSound, "no route"); });
        soundThread.join();
        QTRY_VERIFY(notices.windowFor(core::Trouble::NoSound) && notices.windowFor(core::Trouble::NoSound)->isVisible());
        QCOMPARE(notices.windowFor(core::Trouble::NoSound)->informativeText(), QStringLiteral("no route"));
    }

    void aWithdrawnNoticeGoesAndComesBackWhenToldAgain_data()
    {
        QTest::addColumn<bool>("fromAnotherThread");
        QTest::newRow("from the GUI thread") << false;
        QTest::newRow("from a bus thread") << true;
    }

    // The trouble ends, the window goes; it comes back when the trouble does,
    // saying what is true now. The other troubles' windows stay as they are.
    void aWithdrawnNoticeGoesAndComesBackWhenToldAgain()
    {
        QFETCH(bool, fromAnotherThread);
        ui::NoticeWindows notices;
        const auto from = [fromAnotherThread](const std::function<void()>& say) {
            if (fromAnotherThread)
                std::thread(say).join();
            else
                say();
        };
        const auto visible = [&notices](core::Trouble trouble) {
            return notices.windowFor(trouble) && notices.windowFor(trouble)->isVisible();
        };
        from([&] { notices.tell(core::Trouble::NoKeepAwake, "logind refused"); });
        from([&] { notices.tell(core::Trouble::NoWakeTimer, "no helper"); });
        QTRY_VERIFY(visible(core::Trouble::NoKeepAwake) && visible(core::Trouble::NoWakeTimer));

        from([&] { notices.withdraw(core::Trouble::NoKeepAwake); });
        QTRY_VERIFY(!visible(core::Trouble::NoKeepAwake));
        QVERIFY(visible(core::Trouble::NoWakeTimer));
        // Withdrawn again, or never told: nothing changes.
        from([&] { notices.withdraw(core::Trouble::NoKeepAwake); });
        from([&] { notices.withdraw(core::Trouble::NoSound); });
        QTest::qWait(50);
        QVERIFY(!visible(core::Trouble::NoKeepAwake));
        QVERIFY(!visible(core::Trouble::NoSound));

        from([&] { notices.tell(core::Trouble::NoKeepAwake, "the portal gave no answer"); });
        QTRY_VERIFY(visible(core::Trouble::NoKeepAwake));
        QMessageBox* notice = notices.windowFor(core::Trouble::NoKeepAwake);
        QCOMPARE(notice->informativeText(), QStringLiteral("the portal gave no answer"));
        QVERIFY(notice->text().startsWith(QStringLiteral("パソコンがスリープするのを止められません。")));
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
        QVERIFY(visible(core::Trouble::NoWakeTimer));
    }

    // A bus thread says a trouble began while the GUI thread, later, says it
    // ended, or the other way round: the window follows what was said last,
    // whichever word reaches the GUI thread first.
    void theLastWordSaidWinsWhicheverThreadSaidIt()
    {
        ui::NoticeWindows notices;
        core::TroubleChannel troubles({}, &notices);
        const auto visible = [&notices] {
            QMessageBox* window = notices.windowFor(core::Trouble::NoKeepAwake);
            return window && window->isVisible();
        };

        std::thread([&troubles] { troubles.begin(core::Trouble::NoKeepAwake, "logind refused"); }).join();
        troubles.end(core::Trouble::NoKeepAwake); // before the bus thread's word reached the window
        QTest::qWait(50);
        QVERIFY(!visible());

        troubles.begin(core::Trouble::NoKeepAwake, "logind refused");
        QVERIFY(visible());
        std::thread([&troubles] { troubles.end(core::Trouble::NoKeepAwake); }).join();
        troubles.begin(core::Trouble::NoKeepAwake, "the portal gave no answer");
        QTest::qWait(50);
        QVERIFY(visible());
        QCOMPARE(notices.windowFor(core::Trouble::NoKeepAwake)->informativeText(),
                 QStringLiteral("the portal gave no answer"));

        std::thread([&troubles] { troubles.end(core::Trouble::NoKeepAwake); }).join();
        QTRY_VERIFY(!visible());
    }
};

QTEST_MAIN(NoticeTest)
#include "notice_test.moc"
