/*
 * Runs the whole program through its windows, ringing a typing alarm at 07:30, and checks the
 * challenge window: its layout, the sentence it draws, ending by typed keys or an input-method
 * commit, snoozing by Backspace and its limit, Help while ringing, ending by signal, and staying
 * on screen. Each test builds its own Harness, whose random source, sound, notification, outputs
 * and settings file the checks read. The value given to h.random picks the sentence: value n shows
 * entry(n + 1), so 3 gives entry 4 and 23 gives entry 44.
 */
#include "harness.h"
#include "user_actions.h"

#include "Plimo_U04.h"
#include "Plimo_U05.h"
#include "apply_effects.h"
#include "fonts.h"

#include "core/sentence_pool.h"
#include "shell/end_requests.h"

#include <QButtonGroup>
#include <QLabel>
#include <QTimer>

#include <csignal>
#include <filesystem>

using namespace mezamerun;
using namespace mezamerun::test;

namespace {

QString entry(int number)
{
    // The pool's entry with that number as a QString, decoded from its UTF-8 bytes with their
    // explicit size.
    return QString::fromUtf8(core::sentenceEntry(number)->data(),
                             static_cast<qsizetype>(core::sentenceEntry(number)->size()));
}

// The window's background, which the ringing turns black and then red.
QColor groundOf(const QWidget* w) { return w->palette().color(QPalette::Window); }

// Sets 07:30 AM with the given method through the windows, starts, and rings.
void ringAt0730(Harness& h, int method)
{
    ui::TOpeningTitle* main = h.program.OpeningTitle;
    QTest::mouseClick(main->RadioModeItems->button(method), Qt::LeftButton);
    QTest::mouseClick(main->BtnSettei, Qt::LeftButton);
    pickFromList(h.program.Alarm->CBox1, "07");
    pickFromList(h.program.Alarm->CBox2, "30");
    QTest::mouseClick(h.program.Alarm->BtnSettei, Qt::LeftButton);
    QTest::mouseClick(main->BtnKidou, Qt::LeftButton);
    // One tick just before the set time and one at it; after the second the challenge window must
    // be active.
    h.tickAt(7, 29, 59, 400);
    h.tickAt(7, 30, 0, 400);
    QVERIFY(QTest::qWaitForWindowActive(h.program.GetGame));
}

void typeByKeys(QWidget* edit, const QString& text)
{
    // Each character goes as a key click with no key code and the character as its text, so the
    // edit inserts exactly that character.
    for (QChar c : text)
        QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

void commitByInputMethod(QWidget* edit, const QString& text)
{
    // First a composition holding the text, then an event with no composition that commits it, the
    // way an input method confirms what the user composed.
    QInputMethodEvent composing(text, {});
    QApplication::sendEvent(edit, &composing);
    QInputMethodEvent commit;
    commit.setCommitString(text);
    QApplication::sendEvent(edit, &commit);
}

// In the empty box of a ringing challenge this is the snooze request.
void backspace(QWidget* edit) { QTest::keyClick(edit, Qt::Key_Backspace); }

} // namespace

class ChallengeTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        ui::keepLargeBoldText();
    }

    void theChallengeWindowIsLaidOut()
    {
        Harness h;
        ui::TGetGame* challenge = h.program.GetGame;
        QCOMPARE(challenge->windowTitle(), QStringLiteral("おきて！"));
        // Before any alarm: fixed size, no close button or system menu, grey ground and
        // placeholder texts.
        QCOMPARE(challenge->size(), QSize(545, 237));
        QVERIFY(!(challenge->windowFlags() & Qt::WindowCloseButtonHint));
        QVERIFY(!(challenge->windowFlags() & Qt::WindowSystemMenuHint));
        QCOMPARE(groundOf(challenge), QColor(192, 192, 192));
        QCOMPARE(challenge->Look1->text(), QStringLiteral("日本語38文字"));
        QCOMPARE(challenge->Label1->text(), QStringLiteral("さあ起きるよ!"));
        QCOMPARE(challenge->Panel1->text(), QStringLiteral("上の文章をタイプして下さい!"));
        QCOMPARE(challenge->Write1->geometry(), QRect(8, 192, 529, 35));
        QCOMPARE(challenge->Write1->palette().color(QPalette::Base), QColor(0, 255, 255));

        ui::showWindow(challenge);
        QVERIFY(QTest::qWaitForWindowActive(challenge));
        // Once shown, the input box holds the focus, so typing goes there at once.
        QCOMPARE(QApplication::focusWidget(), challenge->Write1);
    }

    void aMorningWithTheNormalMethodTypedByKeys()
    {
        Harness h;
        h.random.values = {3};
        ringAt0730(h, 1);
        ui::TGetGame* challenge = h.program.GetGame;
        QVERIFY(!h.program.OpeningTitle->isVisible());
        QVERIFY(challenge->isVisible());
        QCOMPARE(challenge->Look1->text(), entry(4));
        // Exactly one draw at the ring.
        QCOMPARE(h.random.draws, 1u);
        QCOMPARE(groundOf(challenge), QColor(0, 0, 0));
        const std::size_t playsAtTrigger = h.sound.plays.size();

        // A second after ringing the ground turns red and one more sound plays.
        h.tickAt(7, 30, 1, 400);
        QCOMPARE(groundOf(challenge), QColor(255, 0, 0));
        QCOMPARE(h.sound.plays.size(), playsAtTrigger + 1);

        // Backspace in the empty box snoozes; a second one during the pause does nothing.
        backspace(challenge->Write1);
        backspace(challenge->Write1);
        // Only one snooze is taken; the pause lasts until 07:33:00, three minutes after the ring,
        // with no sound and the red ground left in place.
        QCOMPARE(h.program.alarm.Alarm.SnoozeCount, 1);
        h.tickAt(7, 30, 2, 400);
        h.tickAt(7, 32, 59, 400);
        QCOMPARE(h.sound.plays.size(), playsAtTrigger + 1);
        QCOMPARE(groundOf(challenge), QColor(255, 0, 0)); // the last colour stays
        h.tickAt(7, 33, 0, 400);
        QCOMPARE(h.sound.plays.size(), playsAtTrigger + 2);
        QCOMPARE(groundOf(challenge), QColor(0, 0, 0));

        typeByKeys(challenge->Write1, entry(4));
        // The desktop's notice came with the ring, changed at the snooze and
        // at the resume, and went with the typed sentence.
        QCOMPARE(h.notification.shown.size(), 4u);
        QVERIFY(h.notification.shown[0] && h.notification.shown[0]->summary == "アラーム 07:30");
        QVERIFY(h.notification.shown[1] && h.notification.shown[1]->summary.find("スヌーズ") != std::string::npos);
        QCOMPARE(h.notification.shown[2], h.notification.shown[0]);
        QCOMPARE(h.notification.shown[3], std::nullopt);
        // After the sentence the main window comes back unminimised and the next tick plays
        // nothing.
        QVERIFY(h.program.OpeningTitle->isVisible());
        QVERIFY(!h.program.OpeningTitle->isMinimized());
        QVERIFY(!challenge->isVisible());
        QCOMPARE(challenge->Write1->text(), QString());
        QCOMPARE(h.program.alarm.OpeningTitle.RunState, 2);
        h.tickAt(7, 33, 1, 400);
        QCOMPARE(h.sound.plays.size(), playsAtTrigger + 2);

        // The outputs were made heard from the trigger, before its beep,
        // through the snooze, until the sentence was typed.
        QCOMPARE(h.output.changes, (std::vector<bool>{true, false}));
        // The outputs went on when the plays numbered one fewer than at the trigger check, so
        // before the trigger's beep, and off after the resume's beep.
        QCOMPARE(h.output.playsAtChanges, (std::vector<std::size_t>{playsAtTrigger - 1, playsAtTrigger + 2}));
    }

    void theAbsoluteMethodEndsByAnInputMethodCommit()
    {
        Harness h;
        h.random.values = {23};
        ringAt0730(h, 2);
        ui::TGetGame* challenge = h.program.GetGame;
        QCOMPARE(challenge->Look1->text(), entry(44));
        // The absolute method ends on a commit of the whole sentence.
        commitByInputMethod(challenge->Write1, entry(44));
        QVERIFY(!challenge->isVisible());
        QVERIFY(h.program.OpeningTitle->isVisible());
        QCOMPARE(challenge->Write1->text(), QString());
        QCOMPARE(h.program.alarm.Alarm.Ringing, 0);
    }

    void nearMissesDoNotEndTheAlarm_data()
    {
        // Matching is exact: one character fewer, a half-width mark in place of each full-width
        // one, or a full stop added each leaves the alarm ringing and the text in the box.
        QTest::addColumn<QString>("typed");
        const QString sentence = entry(44);
        QTest::newRow("one character short") << sentence.chopped(1);
        QTest::newRow("half-width exclamation mark") << QString(sentence).replace(QStringLiteral("！"), QStringLiteral("!"));
        QTest::newRow("one character more") << sentence + QStringLiteral("。");
    }

    void nearMissesDoNotEndTheAlarm()
    {
        QFETCH(QString, typed);
        Harness h;
        h.random.values = {23};
        ringAt0730(h, 2);
        commitByInputMethod(h.program.GetGame->Write1, typed);
        QVERIFY(h.program.GetGame->isVisible());
        QCOMPARE(h.program.alarm.Alarm.Ringing, 1);
        QCOMPARE(h.program.GetGame->Write1->text(), typed);
    }

    void theSixthSnoozeOfAnAlarmIsRefused()
    {
        Harness h;
        ringAt0730(h, 1);
        QLineEdit* box = h.program.GetGame->Write1;
        int minute = 30;
        // Five snoozes, each resumed by a tick three minutes later at 07:33, 07:36, 07:39, 07:42
        // and 07:45; SoundOn reads 2 right after each accepted one.
        for (int snooze = 1; snooze <= 5; ++snooze) {
            backspace(box);
            QCOMPARE(h.program.alarm.Alarm.SoundOn, 2);
            minute += 3;
            h.tickAt(7, minute, 0, 400);
        }
        const std::size_t plays = h.sound.plays.size();
        // The sixth leaves the count at 5, and the tick a second later still plays.
        backspace(box);
        QCOMPARE(h.program.alarm.Alarm.SnoozeCount, 5);
        h.tickAt(7, minute, 1, 400);
        QCOMPARE(h.sound.plays.size(), plays + 1);
    }

    void backspaceWhileTheInputMethodComposesTakesNoSnooze()
    {
        Harness h;
        ringAt0730(h, 1);
        QLineEdit* box = h.program.GetGame->Write1;
        // While a composition is open, Backspace belongs to it and takes no snooze; an empty
        // input-method event ends the composition, and the next Backspace snoozes.
        QInputMethodEvent composing(QStringLiteral("おは"), {});
        QApplication::sendEvent(box, &composing);
        backspace(box);
        QCOMPARE(h.program.alarm.Alarm.SnoozeCount, 0);
        QInputMethodEvent cancelled;
        QApplication::sendEvent(box, &cancelled);
        backspace(box);
        QCOMPARE(h.program.alarm.Alarm.SnoozeCount, 1);
    }

    void helpWhileRingingThenBackDrawsAgainAndKeepsTheText()
    {
        Harness h;
        // The first draw, 0, gives entry 1; coming back from Help draws again, and 4 gives entry
        // 5, while the typed "おは" stays.
        h.random.values = {0, 4};
        ringAt0730(h, 1);
        ui::TGetGame* challenge = h.program.GetGame;
        QCOMPARE(challenge->Look1->text(), entry(1));
        typeByKeys(challenge->Write1, QStringLiteral("おは"));

        QTest::mouseClick(challenge->Button1, Qt::LeftButton);
        QVERIFY(QTest::qWaitForWindowActive(h.program.HelpForm));
        QVERIFY(challenge->isVisible());
        // With Help in front the alarm keeps ringing: the next tick plays again.
        const std::size_t plays = h.sound.plays.size();
        h.tickAt(7, 30, 1, 400);
        QCOMPARE(h.sound.plays.size(), plays + 1);

        challenge->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(challenge));
        QCOMPARE(challenge->Look1->text(), entry(5));
        QCOMPARE(challenge->Write1->text(), QStringLiteral("おは"));
    }

    // Logout, shutdown or `kill` while a typing alarm rings: the main window
    // is hidden and the challenge window refuses to close, yet the program
    // ends, once, with exit code 0, after its close handler wrote the file.
    void aRequestToEndTheProgramEndsItWhileATypingAlarmRings_data()
    {
        QTest::addColumn<int>("signalNumber");
        QTest::addColumn<bool>("writable");
        QTest::newRow("SIGTERM") << SIGTERM << true;
        QTest::newRow("SIGINT") << SIGINT << true;
        QTest::newRow("SIGHUP") << SIGHUP << true;
        QTest::newRow("SIGTERM, the settings file refused") << SIGTERM << false;
    }

    void aRequestToEndTheProgramEndsItWhileATypingAlarmRings()
    {
        QFETCH(int, signalNumber);
        QFETCH(bool, writable);
        Harness h;
        ringAt0730(h, 1);
        QVERIFY(!h.program.OpeningTitle->isVisible());
        QVERIFY(!h.program.GetGame->close());
        if (!writable) {
            // No write is allowed, and the warning that says so is expected rather than failing
            // the test.
            h.profile.writesAllowed = 0;
            QTest::ignoreMessage(QtWarningMsg,
                                 "mezamerun: Unable to write to Mezamerun.ini; the program ends all the same.");
        }
        // Ending the program is made to leave the event loop with 0, so exec below returns instead
        // of the process ending.
        h.program.endProgram = [] { QCoreApplication::exit(0); };
        int requests = 0;
        app::EndRequests endRequests([&] {
            ++requests;
            h.program.OpeningTitle->closeOnRequest();
        });
        // Should no end come, the loop leaves with 1 after five seconds, and the comparison fails
        // instead of hanging.
        QTimer giveUp;
        giveUp.setSingleShot(true);
        connect(&giveUp, &QTimer::timeout, [] { QCoreApplication::exit(1); });
        giveUp.start(5000);

        // Two signals in a row still make one request and one settings write.
        std::raise(signalNumber);
        std::raise(signalNumber);
        QCOMPARE(QCoreApplication::exec(), 0);
        QCOMPARE(requests, 1);
        QCOMPARE(h.profile.writes, 1);
        if (writable)
            QCOMPARE(readFile(h.iniPath()), std::string("[OpeningTitle]\nStatus=2\n"));
        else
            QVERIFY(!std::filesystem::exists(h.iniPath()));
    }

    // Started under `nohup`: closing that terminal leaves the armed alarm
    // alone, and a termination request still ends the program.
    void aHangUpIgnoredAtStartStaysIgnored()
    {
        Harness h;
        ringAt0730(h, 1);
        // SIGHUP is ignored before EndRequests is built, as nohup leaves it.
        struct sigaction ignore = {};
        ignore.sa_handler = SIG_IGN;
        struct sigaction before = {};
        QCOMPARE(::sigaction(SIGHUP, &ignore, &before), 0);
        int requests = 0;
        {
            // Scoped so that EndRequests is gone before the SIGHUP disposition is read back.
            app::EndRequests endRequests([&] {
                ++requests;
                QCoreApplication::exit(0);
            });
            std::raise(SIGHUP);
            QCoreApplication::processEvents();
            QCOMPARE(requests, 0);

            QTimer giveUp;
            giveUp.setSingleShot(true);
            connect(&giveUp, &QTimer::timeout, [] { QCoreApplication::exit(1); });
            giveUp.start(5000);
            std::raise(SIGTERM);
            QCOMPARE(QCoreApplication::exec(), 0);
            QCOMPARE(requests, 1);
        }
        struct sigaction after = {};
        ::sigaction(SIGHUP, &before, &after);
        QVERIFY(after.sa_handler == SIG_IGN);
    }

    void theRingingChallengeWindowStaysOnTheScreen()
    {
        Harness h;
        ringAt0730(h, 1);
        ui::TGetGame* challenge = h.program.GetGame;
        // Closing is refused while ringing, and a minimised window is restored at the next tick,
        // which also plays.
        QVERIFY(!challenge->close());
        QVERIFY(challenge->isVisible());
        challenge->setWindowState(Qt::WindowMinimized);
        const std::size_t plays = h.sound.plays.size();
        h.tickAt(7, 30, 1, 400);
        QVERIFY(!challenge->isMinimized());
        QCOMPARE(h.sound.plays.size(), plays + 1);
    }
};

// Builds the application and runs each private slot as a test; the moc include supplies the
// meta-object code for the class defined in this file.
QTEST_MAIN(ChallengeTest)
#include "challenge_test.moc"
