/*
 * Qt Test cases that drive the whole program through a Harness, whose sound, clock, profile,
 * screen and notification members script or record what the program meets. The cases check where
 * the windows open, what the settings file holds, how the program quits and how an alarm runs.
 * Each slot builds its own Harness, so no state carries from one slot to the next, and each
 * `_data` slot feeds rows to the slot of the same name through QFETCH. Input goes in as real key
 * and mouse events, directly or through the helpers in user_actions.h. Timed behaviour is driven
 * by setting the clock and calling `tickAt`, then counting sound plays, screen lightings and
 * notices.
 */
#include "harness.h"
#include "user_actions.h"

#include "error_box.h"
#include "fonts.h"

#include <QAbstractItemView>
#include <QAction>
#include <QButtonGroup>
#include <QComboBox>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

using namespace mezamerun;
using test::Harness;
using test::readFile;
using namespace test;


class ProgramTest : public QObject {
    Q_OBJECT

private slots:
    // Runs once before the first test slot, so its font setting holds for every case below.
    void initTestCase()
    {
        ui::keepLargeBoldText();
    }

    void startsWithOnlyTheMainWindowAtDesignPlaces()
    {
        Harness h;
        QVERIFY(h.program.OpeningTitle->isVisible());
        QCOMPARE(h.program.OpeningTitle->pos(), QPoint(195, 141));
        QCOMPARE(h.program.OpeningTitle->windowState(), Qt::WindowNoState);
        QCOMPARE(h.program.OpeningTitle->windowTitle(), QStringLiteral("メザメルン！"));
        QCOMPARE(h.program.OpeningTitle->centralWidget()->size(), QSize(550, 339));
        // The four other windows are made at start-up but stay hidden, each already at its own
        // design place.
        const std::pair<QWidget*, QPoint> others[] = {{h.program.Alarm, {265, 202}},
                                                      {h.program.Aboutme, {314, 198}},
                                                      {h.program.GetGame, {185, 225}},
                                                      {h.program.HelpForm, {205, 108}}};
        for (const auto& [window, design] : others) {
            QVERIFY(!window->isVisible());
            QCOMPARE(window->pos(), design);
        }
        // Of the mode radio buttons, the one with id 1 starts checked.
        QVERIFY(h.program.OpeningTitle->RadioModeItems->button(1)->isChecked());
        QCOMPARE(h.program.Alarm->Panel1->text(), QString());
        // Only showing the windows writes nothing; the file appears only when the program ends.
        QVERIFY(!std::filesystem::exists(h.iniPath()));
    }

    // The program's own start-up shows the main window before it makes the
    // hidden ones: all five exist, in their places, before the event loop runs.
    void startUpShowsTheMainWindowFirstAndMakesAllFive()
    {
        Harness h;
        // This second Program is built from the harness's parts, so `startWindowSet` runs on a
        // program of the test's own.
        ui::Program program({h.sound, h.clock, h.random, h.profile, h.keepAwake, h.output, h.wakeTimer, h.screen,
                             h.notification});
        // The returned set holds the windows (`get()` gives their raw pointers), and the program's
        // own pointers must name the very same objects.
        const app::WindowSet set = app::startWindowSet(program);
        QCOMPARE(program.OpeningTitle, set.OpeningTitle.get());
        QCOMPARE(program.Alarm, set.Alarm.get());
        QCOMPARE(program.Aboutme, set.Aboutme.get());
        QCOMPARE(program.GetGame, set.GetGame.get());
        QCOMPARE(program.HelpForm, set.HelpForm.get());
        QVERIFY(set.OpeningTitle->isVisible());
        QCOMPARE(set.OpeningTitle->pos(), QPoint(195, 141));
        for (const QWidget* hidden : {static_cast<QWidget*>(program.Alarm), static_cast<QWidget*>(program.Aboutme),
                                      static_cast<QWidget*>(program.GetGame), static_cast<QWidget*>(program.HelpForm)})
            QVERIFY(!hidden->isVisible());
        QCOMPARE(program.GetGame->pos(), QPoint(185, 225));
    }

    void storedPlacement_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QPoint>("mainAt");
        QTest::addColumn<int>("state");
        QTest::newRow("0 keeps the design place") << "0" << QPoint(195, 141) << int(Qt::WindowNoState);
        QTest::newRow("1 normal") << "1" << QPoint(40, 30) << int(Qt::WindowNoState);
        QTest::newRow("2 minimised") << "2" << QPoint(40, 30) << int(Qt::WindowMinimized);
        QTest::newRow("3 maximised") << "3" << QPoint(40, 30) << int(Qt::WindowMaximized);
        // "0x3" is read as a number in hexadecimal, so it means 3, the same as the maximised row.
        QTest::newRow("0x3 maximised") << "0x3" << QPoint(40, 30) << int(Qt::WindowMaximized);
        QTest::newRow("7 normal") << "7" << QPoint(40, 30) << int(Qt::WindowNoState);
    }

    void storedPlacement()
    {
        QFETCH(QString, status);
        QFETCH(QPoint, mainAt);
        QFETCH(int, state);
        // The section is written without its own Top/Left order mattering. `pos()` is (Left, Top),
        // so GetGame's Top=7, Left=9 must give (9, 7).
        Harness h("[OpeningTitle]\nTop=30\nLeft=40\nStatus=" + status.toStdString() + "\n[GetGame]\nTop=7\nLeft=9\n");
        QCOMPARE(h.program.OpeningTitle->pos(), mainAt);
        QCOMPARE(int(h.program.OpeningTitle->windowState()), state);
        QCOMPARE(h.program.Alarm->pos(), QPoint(40, 30));
        QCOMPARE(h.program.Aboutme->pos(), QPoint(40, 30));
        QCOMPARE(h.program.HelpForm->pos(), QPoint(40, 30));
        QCOMPARE(h.program.GetGame->pos(), QPoint(9, 7));
    }

    void everyQuitRouteRunsTheCloseHandlerOnce_data()
    {
        QTest::addColumn<QString>("route");
        for (const char* route : {"button", "menu bar", "popup menu", "close box"})
            QTest::newRow(route) << route;
    }

    void everyQuitRouteRunsTheCloseHandlerOnce()
    {
        QFETCH(QString, route);
        Harness h;
        ui::TOpeningTitle* main = h.program.OpeningTitle;
        // The window must be active before the mouse and key routes, or the click could be lost.
        main->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(main));
        if (route == "button")
            QTest::mouseClick(main->BtnYame, Qt::LeftButton);
        else if (route == "menu bar")
            main->EXIT1->trigger();
        else if (route == "popup menu")
            main->EXIT2->trigger();
        else
            main->close();
        QVERIFY(!main->isVisible());
        // Whichever route is taken, the end handler runs exactly once.
        QCOMPARE(h.programEnds, 1);
        // Five writes, one for each key in the expected file: Top, Left and Status for the main
        // window, Top and Left for GetGame.
        QCOMPARE(h.profile.writes, 5);
        QCOMPARE(readFile(h.iniPath()),
                 std::string("[OpeningTitle]\nTop=141\nLeft=195\nStatus=1\n\n[GetGame]\nTop=225\nLeft=185\n"));
    }

    void closingAnotherWindowOnlyHidesIt()
    {
        Harness h;
        h.program.OpeningTitle->HowToUse1->trigger();
        QVERIFY(h.program.HelpForm->isVisible());
        h.program.HelpForm->close();
        QVERIFY(!h.program.HelpForm->isVisible());
        QVERIFY(h.program.OpeningTitle->isVisible());
        QCOMPARE(h.profile.writes, 0);
    }

    void aRefusedWriteShowsTheErrorAndTheProgramGoesOn()
    {
        Harness h;
        // Only two writes succeed, so the third write, Status, is refused. That is why three
        // writes are counted and the file stops after Left.
        h.profile.writesAllowed = 2;
        // Set up before the click, because the error box is modal and the click would not return
        // until someone answers it.
        const auto seen = answerNextErrorBox();
        QTest::mouseClick(h.program.OpeningTitle->BtnYame, Qt::LeftButton);
        QCOMPARE(seen->text, QStringLiteral("Unable to write to Mezamerun.ini."));
        QCOMPARE(seen->title, QStringLiteral("メザメルン！"));
        QVERIFY(seen->critical);
        QVERIFY(h.program.OpeningTitle->isVisible());
        // A refused write stops the ending, so the main window stays up and the end count stays 0.
        QCOMPARE(h.programEnds, 0);
        QCOMPARE(h.profile.writes, 3);
        QCOMPARE(readFile(h.iniPath()), std::string("[OpeningTitle]\nTop=141\nLeft=195\n"));
        // The program still works: the dialog opens.
        QTest::mouseClick(h.program.OpeningTitle->BtnSettei, Qt::LeftButton);
        QVERIFY(h.program.Alarm->isVisible());
    }

    void aSoundOnlyAlarmFromSetToRelease()
    {
        Harness h;
        ui::TOpeningTitle* main = h.program.OpeningTitle;
        QTest::mouseClick(main->RadioModeItems->button(0), Qt::LeftButton);
        QTest::mouseClick(main->BtnSettei, Qt::LeftButton);
        ui::TAlarm* dialog = h.program.Alarm;
        pickFromList(dialog->CBox1, "07");
        pickFromList(dialog->CBox2, "30");
        QVERIFY(dialog->RadioButton1->isChecked());
        QTest::mouseClick(dialog->BtnSettei, Qt::LeftButton);
        QVERIFY(!dialog->isVisible());
        QCOMPARE(main->Edit1->text(), QStringLiteral(" 07:30:00 AM"));
        QCOMPARE(main->Edit2->text(), QStringLiteral("に起こします。起動ボタンを押して下さい"));

        // Starting plays the test sound once and minimises the main window.
        QTest::mouseClick(main->BtnKidou, Qt::LeftButton);
        QCOMPARE(h.sound.plays, std::vector<std::string>{"Beep1"});
        QVERIFY(main->isMinimized());

        // At 07:29:59.400 nothing rings, but the dialog's panel already shows the clock.
        h.tickAt(7, 29, 59, 400);
        QCOMPARE(h.sound.plays.size(), 1u);
        QVERIFY(!h.program.Alarm->Panel1->text().isEmpty());
        // The log starts just before the alarm tick, so its first events are the ones that tick
        // causes.
        VisibilityLog log(main);
        h.tickAt(7, 30, 0, 400);
        // Hidden by the trigger, shown again by the same tick (restoring from
        // minimised shows it once more).
        QCOMPARE(log.events.mid(0, 2), (QStringList{"hide", "show"}));
        QCOMPARE(h.sound.plays.size(), 2u);
        QVERIFY(main->isVisible());
        QVERIFY(!main->isMinimized());
        QVERIFY(!h.program.GetGame->isVisible());
        // The alarm sounds again on each later tick until it is released.
        h.tickAt(7, 30, 1, 400);
        QCOMPARE(h.sound.plays.size(), 3u);

        // The desktop's notice says what ends this alarm, and goes at Release.
        const core::AlarmNotice ringing{"アラーム 07:30", "「アラーム解除」ボタンを押してください。"};
        QCOMPARE(h.notification.shown, (std::vector<std::optional<core::AlarmNotice>>{ringing}));

        // Button1 releases the alarm. The notice list gains a nullopt entry, which takes the
        // desktop notice away, and the tick at 07:30:02 adds no sound.
        QTest::mouseClick(main->Button1, Qt::LeftButton);
        QCOMPARE(h.notification.shown, (std::vector<std::optional<core::AlarmNotice>>{ringing, std::nullopt}));
        h.tickAt(7, 30, 2, 400);
        QCOMPARE(h.sound.plays.size(), 3u);
        // A later start plays its test sound and then waits for the alarm time.
        QTest::mouseClick(main->BtnKidou, Qt::LeftButton);
        h.tickAt(7, 30, 3, 400);
        h.tickAt(7, 31, 0, 400);
        QCOMPARE(h.sound.plays.size(), 4u);
    }

    // Armed for 07:00: the step to summer time at 02:00 leaves a screen the
    // saver darkened dark; a sleep of the machine wakes it at the resume.
    void theScreenLightsAfterASleepButNotWhenSummerTimeBegins()
    {
        Harness h;
        QTest::mouseClick(h.program.OpeningTitle->RadioModeItems->button(0), Qt::LeftButton);
        // Arms the alarm for 07:00 AM through the dialog, as a user would.
        setTimeInDialog(h, "07", "00", false);
        QTest::mouseClick(h.program.OpeningTitle->BtnKidou, Qt::LeftButton);
        constexpr std::int64_t kHourMs = 60 * 60 * 1000;
        h.clock.zoneOffsetMs = kHourMs;
        h.tickAt(1, 59, 59, 400);
        const int lightingsBefore = h.screen.lightings;

        // The zone offset grows by one hour while local time jumps from 01:59:59 to 03:00:00.
        // Since no sleep is reported, the screen is not lit.
        h.clock.zoneOffsetMs = 2 * kHourMs;
        h.tickAt(3, 0, 0, 400);
        QCOMPARE(h.screen.lightings, lightingsBefore);

        h.tickAt(4, 0, 0, 400);
        // The wall jump from 04:00:00 to 06:59:20 comes with 2 h 59 min reported as slept, and
        // that resume lights the screen exactly once.
        h.clock.sleptMs = 2 * kHourMs + 59 * 60 * 1000;
        h.tickAt(6, 59, 20, 400);
        QCOMPARE(h.screen.lightings, lightingsBefore + 1);
        QCOMPARE(h.sound.plays.size(), 1u); // the start's test sound only: 07:00 is still to come
    }

    void theDialogRefusesWhatIsNoTime_data()
    {
        QTest::addColumn<QString>("hour");
        QTest::addColumn<QString>("minute");
        QTest::addColumn<QString>("message");
        QTest::newRow("not a number") << "x7" << "30" << "'x7' is not a valid integer value.";
        // A full-width digit is refused like any other non-ASCII text. `typeInto` sends it as an
        // input-method commit.
        QTest::newRow("full-width digit") << "７" << "30" << "'７' is not a valid integer value.";
        QTest::newRow("trailing blank") << "7 " << "30" << "'7 ' is not a valid integer value.";
        QTest::newRow("minute out of range") << "07" << "75" << "Range check error.";
        // 70000 gets the range message and not the integer one, so the text is read as a number
        // before its range is checked.
        QTest::newRow("too large") << "70000" << "30" << "Range check error.";
    }

    void theDialogRefusesWhatIsNoTime()
    {
        QFETCH(QString, hour);
        QFETCH(QString, minute);
        QFETCH(QString, message);
        Harness h;
        // Armed before `setTimeInDialog`, because its Set click opens the modal box and would
        // otherwise wait forever.
        const auto seen = answerNextErrorBox();
        setTimeInDialog(h, hour, minute, false);
        QCOMPARE(seen->text, message);
        // After a refusal the dialog stays open, Edit1 keeps its first prompt, and nothing is
        // armed.
        QVERIFY(h.program.Alarm->isVisible());
        QCOMPARE(h.program.OpeningTitle->Edit1->text(), QStringLiteral("起床時間は？"));
        QCOMPARE(h.program.alarm.Alarm.AlarmSet, 0);
    }

    // Key by key, as a user types: the boxes complete nothing, so what is set
    // is exactly what was typed.
    void typedTimesAreTakenAsTyped_data()
    {
        QTest::addColumn<QString>("picked"); // an item picked from both lists first, or none
        QTest::addColumn<QString>("hour");
        QTest::addColumn<QString>("minute");
        QTest::addColumn<bool>("pm");
        QTest::addColumn<QString>("edit1");
        QTest::addColumn<int>("alarmHour");
        QTest::addColumn<int>("alarmMinute");
        QTest::newRow("0 and 5") << "" << "0" << "5" << false << " 0:5:00 AM" << 0 << 5;
        QTest::newRow("1 and 0") << "" << "1" << "0" << false << " 1:0:00 AM" << 1 << 0;
        QTest::newRow("7 and 1 in the afternoon") << "" << "7" << "1" << true << " 7:1:00 PM" << 19 << 1;
        // Picking "12" from both lists first, then typing over it, must leave only the typed text.
        QTest::newRow("typed over a picked item") << "12" << "1" << "5" << false << " 1:5:00 AM" << 1 << 5;
    }

    void typedTimesAreTakenAsTyped()
    {
        QFETCH(QString, picked);
        QFETCH(QString, hour);
        QFETCH(QString, minute);
        QFETCH(bool, pm);
        QFETCH(QString, edit1);
        QFETCH(int, alarmHour);
        QFETCH(int, alarmMinute);
        Harness h;
        ui::TAlarm* dialog = h.program.Alarm;
        QTest::mouseClick(h.program.OpeningTitle->BtnSettei, Qt::LeftButton);
        QVERIFY(QTest::qWaitForWindowActive(dialog));
        if (!picked.isEmpty()) {
            pickFromList(dialog->CBox1, picked);
            pickFromList(dialog->CBox2, picked);
        }
        // Each box gets focus, its text is selected and deleted, and the new text is typed key by
        // key.
        for (const auto& [box, text] : {std::pair{dialog->CBox1, hour}, std::pair{dialog->CBox2, minute}}) {
            box->setFocus();
            QVERIFY(box->lineEdit()->hasFocus());
            box->lineEdit()->selectAll();
            QTest::keyClick(box->lineEdit(), Qt::Key_Delete);
            QTest::keyClicks(box->lineEdit(), text);
            QCOMPARE(box->currentText(), text);
            // No selected text remains, so no completion was added after the typed keys and
            // `currentText` is exactly the keys typed.
            QVERIFY(!box->lineEdit()->hasSelectedText());
        }
        QTest::mouseClick(pm ? dialog->RadioButton2 : dialog->RadioButton1, Qt::LeftButton);
        QTest::mouseClick(dialog->BtnSettei, Qt::LeftButton);
        // The texts are kept unpadded, so Edit1 shows " 7:1:00 PM" and not 07:01. PM adds 12 to
        // the hour: 7 becomes 19.
        QCOMPARE(QString::fromStdString(h.program.alarm.Alarm.HourText), hour);
        QCOMPARE(QString::fromStdString(h.program.alarm.Alarm.MinuteText), minute);
        QCOMPARE(h.program.OpeningTitle->Edit1->text(), edit1);
        QCOMPARE(int(h.program.alarm.Alarm.AlarmHour), alarmHour);
        QCOMPARE(int(h.program.alarm.Alarm.AlarmMinute), alarmMinute);
    }

    void theTickGoesOnWhileTheErrorBoxIsOpen()
    {
        Harness h;
        h.clock.reading = {2026, 12, 17, 7, 0, 0, 990};
        // A 10 ms interval makes sure the timer fires inside the 200 ms before the box is read.
        h.program.Alarm->Timer1->start(10);
        QString panelWhileOpen;
        // Runs inside the modal box's own event loop: it reads the panel while the box is open,
        // then closes the box so `setTimeInDialog` can return.
        QTimer::singleShot(200, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            panelWhileOpen = h.program.Alarm->Panel1->text();
            if (box)
                box->button(QMessageBox::Ok)->click();
        });
        setTimeInDialog(h, "99", "xx", false);
        // The panel shows 07:00:00, so the tick ran while the box was open.
        QVERIFY(panelWhileOpen.contains(QStringLiteral("7:00:00")));
        h.program.Alarm->Timer1->stop();
    }

    void theTickFollowsTheWallClocksSeconds()
    {
        Harness h;
        h.tickAt(7, 29, 59, 400);
        ui::TAlarm* dialog = h.program.Alarm;
        h.clock.reading.millisecond = 400;
        dialog->Timer1Timer();
        QVERIFY(dialog->Timer1->isActive());
        QCOMPARE(dialog->Timer1->timerType(), Qt::PreciseTimer);
        // The next tick is aimed just past the coming whole second, at 1000 − ms + 5. At 400 ms
        // that gives 605.
        QCOMPARE(dialog->Timer1->interval(), 605);
        h.clock.reading.millisecond = 3;
        dialog->Timer1Timer();
        // At 3 ms the same rule gives 1000 − 3 + 5 = 1002.
        QCOMPARE(dialog->Timer1->interval(), 1002);
        dialog->Timer1->stop();
    }

    void thePlaceholdersRefuseSilently()
    {
        Harness h;
        QTest::mouseClick(h.program.OpeningTitle->BtnSettei, Qt::LeftButton);
        // The boxes open showing their placeholder texts, not a time.
        QCOMPARE(h.program.Alarm->CBox1->currentText(), QStringLiteral("時"));
        QCOMPARE(h.program.Alarm->CBox2->currentText(), QStringLiteral("分"));
        // No error box is answered here, so Set with the placeholders must refuse without opening
        // one. The dialog stays open and nothing is armed.
        QTest::mouseClick(h.program.Alarm->BtnSettei, Qt::LeftButton);
        QVERIFY(h.program.Alarm->isVisible());
        QCOMPARE(h.program.alarm.Alarm.AlarmSet, 0);
        // Starting with nothing armed plays no test sound and leaves RunState at 0.
        QTest::mouseClick(h.program.OpeningTitle->BtnKidou, Qt::LeftButton);
        QVERIFY(h.sound.plays.empty());
        QCOMPARE(h.program.alarm.OpeningTitle.RunState, 0);
    }

    void escapeCancelsTheDialog()
    {
        Harness h;
        QTest::mouseClick(h.program.OpeningTitle->BtnSettei, Qt::LeftButton);
        // The dialog must be the active window for the Escape key to reach it.
        h.program.Alarm->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(h.program.Alarm));
        QTest::keyClick(h.program.Alarm->CBox1->lineEdit(), Qt::Key_Escape);
        QVERIFY(!h.program.Alarm->isVisible());
    }
};

// Makes the application object and runs every private slot in order. The moc include follows
// because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(ProgramTest)
#include "program_test.moc"
