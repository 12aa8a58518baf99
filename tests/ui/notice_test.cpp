#include "harness.h"
#include "user_actions.h"

#include "fonts.h"
#include "notice_window.h"

#include "sound/desktop_sound_service.h"

#include <QApplication>
#include <QMessageBox>
#include <QTest>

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
        sound::DesktopSoundService nowhere(
            {}, [&bells] { ++bells; }, [&reported](const std::string& line) { reported << QString::fromStdString(line); },
            &notices, {});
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
};

QTEST_MAIN(NoticeTest)
#include "notice_test.moc"
