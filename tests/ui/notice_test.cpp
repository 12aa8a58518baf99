#include "harness.h"
#include "user_actions.h"

#include "core/trouble_channel.h"
#include "fonts.h"
#include "notice_window.h"

#include "sound/desktop_sound_service.h"

#include <QAccessible>
#include <QApplication>
#include <QButtonGroup>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>

#include <algorithm>
#include <functional>
#include <mutex>
#include <thread>

using namespace mezamerun;
using test::Harness;

Q_DECLARE_METATYPE(core::Trouble)
Q_DECLARE_METATYPE(Qt::Corner)

namespace {

// The notice windows on the screen now, however many the program opened.
QList<QWidget*> shownNotices()
{
    QList<QWidget*> shown;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->objectName() == QStringLiteral("NoticeBox") && window->isVisible())
            shown << window;
    }
    return shown;
}

// The one notice window on the screen, or null.
QWidget* theNotice()
{
    const QList<QWidget*> shown = shownNotices();
    return shown.size() == 1 ? shown.front() : nullptr;
}

// What a screen reader finds in a window: every name and description in
// its accessible tree, with its caption.
void collectAccessibleTexts(QAccessibleInterface* node, QStringList& texts)
{
    if (!node)
        return;
    for (const QAccessible::Text which : {QAccessible::Name, QAccessible::Description}) {
        const QString text = node->text(which);
        if (!text.isEmpty())
            texts << text;
    }
    for (int i = 0; i < node->childCount(); ++i)
        collectAccessibleTexts(node->child(i), texts);
}

QStringList textsOf(QWidget* window)
{
    QStringList texts{window->windowTitle()};
    collectAccessibleTexts(QAccessible::queryAccessibleInterface(window), texts);
    return texts;
}

// The label in the window that says exactly this, or null.
QLabel* labelSaying(QWidget* window, const QString& text)
{
    for (QLabel* label : window->findChildren<QLabel*>()) {
        if (label->isVisibleTo(window) && label->text() == text)
            return label;
    }
    return nullptr;
}

// The one notice window on the screen says this, where a screen reader finds it.
bool theNoticeSays(const QString& text)
{
    QWidget* notice = theNotice();
    if (!notice)
        return false;
    const QStringList texts = textsOf(notice);
    return std::any_of(texts.begin(), texts.end(), [&text](const QString& said) { return said.contains(text); });
}

QRect availableArea()
{
    return QGuiApplication::primaryScreen()->availableGeometry();
}

// In its corner, and nothing of it off the screen.
bool inTheCornerWhollyOnScreen(QWidget* window)
{
    const QRect area = availableArea();
    const QRect frame = window->frameGeometry();
    return area.contains(frame) && area.right() - frame.right() < 40 && area.bottom() - frame.bottom() < 40;
}

// The lines the channel writes for standard error, from whichever thread.
struct Lines {
    core::TroubleChannel::Line sink()
    {
        return [this](const std::string& line) {
            const std::lock_guard lock(mutex);
            said << QString::fromStdString(line);
        };
    }
    QStringList soFar()
    {
        const std::lock_guard lock(mutex);
        return said;
    }
    std::mutex mutex;
    QStringList said;
};

// Where a control stands on the desktop.
QRect globalRect(const QWidget* control)
{
    return {control->mapToGlobal(QPoint(0, 0)), control->size()};
}

// Moves a window, as the user drags it, so that its frame stands in that
// corner of the available area.
void moveIntoCorner(QWidget* window, Qt::Corner corner)
{
    const QRect area = availableArea();
    const QSize outer = window->frameGeometry().size();
    const bool right = corner == Qt::TopRightCorner || corner == Qt::BottomRightCorner;
    const bool bottom = corner == Qt::BottomLeftCorner || corner == Qt::BottomRightCorner;
    window->move(right ? area.left() + area.width() - outer.width() : area.left(),
                 bottom ? area.top() + area.height() - outer.height() : area.top());
}

// Sets 07:30 AM and a typing method through the windows, starts, and rings.
void ringTypingAlarmAt0730(Harness& h)
{
    ui::TOpeningTitle* main = h.program.OpeningTitle;
    QTest::mouseClick(main->RadioModeItems->button(1), Qt::LeftButton);
    test::setTimeInDialog(h, QStringLiteral("07"), QStringLiteral("30"), false);
    QTest::mouseClick(main->BtnKidou, Qt::LeftButton);
    h.tickAt(7, 29, 59, 400);
    h.tickAt(7, 30, 0, 400);
    QVERIFY(QTest::qWaitForWindowActive(h.program.GetGame));
}

const QString kNoSound = QStringLiteral("アラームの音を鳴らせません。");
const QString kNoKeepAwake = QStringLiteral("パソコンがスリープするのを止められません。");
const QString kNoWakeTimer = QStringLiteral("スリープ中のパソコンをアラームの時刻に起こせません。");

} // namespace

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
        QVERIFY(shownNotices().isEmpty());

        QTest::mouseClick(h.program.OpeningTitle->BtnKidou, Qt::LeftButton);

        QWidget* notice = theNotice();
        QVERIFY(notice);
        QVERIFY(textsOf(notice).contains(kNoSound));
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

        // Released, no alarm is left that would go unheard: the notice goes.
        QTest::mouseClick(h.program.OpeningTitle->Button1, Qt::LeftButton);
        QCOMPARE(h.program.alarm.OpeningTitle.RunState, core::run_state::Released);
        QVERIFY(shownNotices().isEmpty());

        // A second Start that cannot be heard either says so again.
        QTest::mouseClick(h.program.OpeningTitle->BtnKidou, Qt::LeftButton);
        QVERIFY(theNoticeSays(kNoSound));
        QCOMPARE(bells, 2);
    }

    void eachTroubleSaysWhatIsWrongAndWhatToDoInJapaneseOnly_data()
    {
        QTest::addColumn<core::Trouble>("trouble");
        QTest::addColumn<QString>("wrong");
        QTest::addColumn<QString>("toDo");
        QTest::addColumn<QString>("details");
        QTest::newRow("no sound") << core::Trouble::NoSound << kNoSound
                                  << QStringLiteral("サウンドの設定とスピーカーの接続を確かめてください。")
                                  << QStringLiteral("the sound server: no sound server can be reached (Connection refused)");
        QTest::newRow("unheard") << core::Trouble::Unheard << QStringLiteral("アラームの音が聞こえない状態です。")
                                 << QStringLiteral("ミュートになっていないか、音量を確かめてください。")
                                 << QStringLiteral("muted or below half volume, and not raised: Speakers");
        QTest::newRow("no wake timer") << core::Trouble::NoWakeTimer << kNoWakeTimer
                                       << QStringLiteral("パソコンをスリープさせずにお休みください。")
                                       << QStringLiteral("its helper failed: /usr/libexec/mezamerun-wake: Permission denied");
        QTest::newRow("no keep-awake") << core::Trouble::NoKeepAwake << kNoKeepAwake
                                       << QStringLiteral("電源につないだまま、スリープしない設定にしてください。")
                                       << QStringLiteral("no system bus; no session bus");
        QTest::newRow("no lid lock") << core::Trouble::NoLidLock
                                     << QStringLiteral("ふたを閉じたときにスリープするのを止められません。")
                                     << QStringLiteral("ふたを開けたままにしてください。")
                                     << QStringLiteral("logind refused the handle-lid-switch lock");
    }

    // The user reads what the trouble means to them and what they can do,
    // in their language; the reason, in the words of the layer that met it,
    // goes to standard error, once. The notice shows in its corner without
    // taking the keyboard from the window the user types in, and a screen
    // reader finds every word of it.
    void eachTroubleSaysWhatIsWrongAndWhatToDoInJapaneseOnly()
    {
        QFETCH(core::Trouble, trouble);
        QFETCH(QString, wrong);
        QFETCH(QString, toDo);
        QFETCH(QString, details);
        QLineEdit typing;
        typing.show();
        typing.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&typing));
        ui::NoticeWindows notices;
        Lines lines;
        core::TroubleChannel troubles(lines.sink(), &notices);

        troubles.begin(trouble, details.toStdString());
        troubles.begin(trouble, "said again while it stands");

        QWidget* notice = theNotice();
        QVERIFY(notice);
        QCOMPARE(lines.soFar(), QStringList{details});
        const QStringList texts = textsOf(notice);
        QVERIFY2(texts.contains(wrong), qPrintable(texts.join(u'|')));
        QVERIFY2(texts.contains(toDo), qPrintable(texts.join(u'|')));
        QVERIFY(labelSaying(notice, wrong) && labelSaying(notice, toDo));
        QCOMPARE(notice->accessibleName(), QStringLiteral("お知らせ"));
        QVERIFY2(!texts.join(u'\n').contains(details), qPrintable(texts.join(u'|')));
        static const QRegularExpression latin(QStringLiteral("[A-Za-z]"));
        for (const QString& text : texts)
            QVERIFY2(!text.contains(latin), qPrintable(text));
        QCOMPARE(notice->windowModality(), Qt::NonModal);
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
        QCOMPARE(QApplication::activeWindow(), &typing);
        QVERIFY(inTheCornerWhollyOnScreen(notice));

        troubles.end(trouble);
        QVERIFY(shownNotices().isEmpty());
    }

    void troublesShareOneWindowThatFollowsThem_data()
    {
        QTest::addColumn<bool>("fromAnotherThread");
        QTest::newRow("from the GUI thread") << false;
        QTest::newRow("from a bus thread") << true;
    }

    // Two troubles stand: one window says both, one under the other in a
    // fixed order, whichever began first. A trouble that ends takes its lines
    // with it and the window fits what is left; the last one takes the
    // window; a trouble that begins again brings it back.
    void troublesShareOneWindowThatFollowsThem()
    {
        QFETCH(bool, fromAnotherThread);
        ui::NoticeWindows notices;
        core::TroubleChannel troubles({}, &notices);
        const auto from = [fromAnotherThread](const std::function<void()>& say) {
            if (fromAnotherThread)
                std::thread(say).join();
            else
                say();
        };

        from([&] { troubles.begin(core::Trouble::NoKeepAwake, "logind refused"); });
        from([&] { troubles.begin(core::Trouble::NoSound, "no route"); });
        QTRY_VERIFY(theNoticeSays(kNoKeepAwake) && theNoticeSays(kNoSound));
        QCOMPARE(shownNotices().size(), 1);
        QWidget* notice = theNotice();
        const QLabel* sound = labelSaying(notice, kNoSound);
        const QLabel* keepAwake = labelSaying(notice, kNoKeepAwake);
        const QRect soundArea(sound->mapTo(notice, QPoint(0, 0)), sound->size());
        const QRect keepAwakeArea(keepAwake->mapTo(notice, QPoint(0, 0)), keepAwake->size());
        QVERIFY(!soundArea.intersects(keepAwakeArea));
        QVERIFY(soundArea.bottom() < keepAwakeArea.top());
        QVERIFY(notice->rect().contains(soundArea) && notice->rect().contains(keepAwakeArea));
        QVERIFY(inTheCornerWhollyOnScreen(notice));
        const int heightOfBoth = notice->height();

        from([&] { troubles.end(core::Trouble::NoSound); });
        QTRY_VERIFY(!theNoticeSays(kNoSound));
        QVERIFY(theNoticeSays(kNoKeepAwake));
        QCOMPARE(shownNotices().size(), 1);
        QVERIFY(!textsOf(theNotice()).contains(kNoSound));
        QVERIFY(theNotice()->height() < heightOfBoth);
        QVERIFY(inTheCornerWhollyOnScreen(theNotice()));

        from([&] { troubles.end(core::Trouble::NoKeepAwake); });
        QTRY_VERIFY(shownNotices().isEmpty());

        from([&] { troubles.begin(core::Trouble::NoWakeTimer, "no helper"); });
        QTRY_VERIFY(theNoticeSays(kNoWakeTimer));
        QVERIFY(!theNoticeSays(kNoKeepAwake) && !theNoticeSays(kNoSound));
        QVERIFY(inTheCornerWhollyOnScreen(theNotice()));
    }

    // Every trouble at once still fits on the screen, in its corner, in the
    // troubles' order.
    void everyTroubleAtOnceInOrderWhollyOnScreen()
    {
        ui::NoticeWindows notices;
        core::TroubleChannel troubles({}, &notices);
        const core::Trouble all[] = {core::Trouble::NoLidLock, core::Trouble::NoSound, core::Trouble::NoKeepAwake,
                                     core::Trouble::Unheard, core::Trouble::NoWakeTimer};
        for (const core::Trouble trouble : all)
            troubles.begin(trouble, "details");

        QWidget* notice = theNotice();
        QVERIFY(notice);
        QVERIFY(inTheCornerWhollyOnScreen(notice));
        int above = -1;
        for (const core::Trouble trouble : {core::Trouble::NoSound, core::Trouble::Unheard, core::Trouble::NoWakeTimer,
                                            core::Trouble::NoKeepAwake, core::Trouble::NoLidLock}) {
            const QLabel* label = labelSaying(notice, ui::NoticeWindows::textFor(trouble).wrong);
            QVERIFY(label);
            const int top = label->mapTo(notice, QPoint(0, 0)).y();
            QVERIFY(top > above);
            above = top;
        }
    }

    // Closed by the user while troubles stand, the window stays closed until
    // a trouble begins; then it says that one and those still standing.
    void closedByTheUserItComesBackWithTheNextTrouble()
    {
        ui::NoticeWindows notices;
        core::TroubleChannel troubles({}, &notices);
        troubles.begin(core::Trouble::NoKeepAwake, "logind refused");
        troubles.begin(core::Trouble::NoSound, "no route");
        QWidget* notice = theNotice();
        QVERIFY(notice);
        QPushButton* close = nullptr;
        for (QPushButton* button : notice->findChildren<QPushButton*>()) {
            if (button->text() == QStringLiteral("閉じる"))
                close = button;
        }
        QVERIFY(close);

        QTest::mouseClick(close, Qt::LeftButton);
        QVERIFY(shownNotices().isEmpty());
        troubles.end(core::Trouble::NoSound);
        QVERIFY(shownNotices().isEmpty());

        troubles.begin(core::Trouble::NoWakeTimer, "no helper");
        QVERIFY(theNotice());
        QVERIFY(labelSaying(theNotice(), kNoWakeTimer));
        QVERIFY(labelSaying(theNotice(), kNoKeepAwake));
        QVERIFY(!labelSaying(theNotice(), kNoSound));
    }

    void keepsClearOfTheMainWindowInWhicheverCornerTheUserLeftIt_data()
    {
        QTest::addColumn<Qt::Corner>("corner");
        QTest::newRow("bottom right") << Qt::BottomRightCorner;
        QTest::newRow("top right") << Qt::TopRightCorner;
        QTest::newRow("bottom left") << Qt::BottomLeftCorner;
        QTest::newRow("top left") << Qt::TopLeftCorner;
    }

    // The main window left in a corner of the screen: the notice takes
    // another, wholly on the screen, and the release button stays in reach.
    // Dragged onto the notice later, the main window pushes it into a
    // corner it leaves free.
    void keepsClearOfTheMainWindowInWhicheverCornerTheUserLeftIt()
    {
        QFETCH(Qt::Corner, corner);
        Harness h;
        ui::TOpeningTitle* main = h.program.OpeningTitle;
        moveIntoCorner(main, corner);
        ui::NoticeWindows notices;
        core::TroubleChannel troubles({}, &notices);

        troubles.begin(core::Trouble::NoKeepAwake, "logind refused");
        troubles.begin(core::Trouble::NoWakeTimer, "no helper");

        QWidget* notice = theNotice();
        QVERIFY(notice);
        QVERIFY(availableArea().contains(notice->frameGeometry()));
        QVERIFY(!notice->frameGeometry().intersects(main->frameGeometry()));
        QVERIFY(!notice->frameGeometry().intersects(globalRect(main->Button1)));

        const QRect noticeWas = notice->frameGeometry();
        main->move(main->pos() + (noticeWas.center() - main->frameGeometry().center()));
        QVERIFY(main->frameGeometry().intersects(noticeWas));
        QTRY_VERIFY(!notice->frameGeometry().intersects(main->frameGeometry()));
        QVERIFY(availableArea().contains(notice->frameGeometry()));
        QVERIFY(!notice->frameGeometry().intersects(globalRect(main->Button1)));
    }

    // The typing alarm rings while every trouble stands: the notice, as
    // large as it gets, leaves the input box in sight, and shows without
    // taking the keyboard from the challenge window.
    void leavesTheInputBoxOfTheRingingChallengeWindowInSightAndItsKeyboard()
    {
        Harness h;
        ringTypingAlarmAt0730(h);
        ui::TGetGame* challenge = h.program.GetGame;
        ui::NoticeWindows notices;
        core::TroubleChannel troubles({}, &notices);

        for (const core::Trouble trouble : {core::Trouble::NoSound, core::Trouble::Unheard, core::Trouble::NoWakeTimer,
                                            core::Trouble::NoKeepAwake, core::Trouble::NoLidLock})
            troubles.begin(trouble, "details");

        QWidget* notice = theNotice();
        QVERIFY(notice);
        QVERIFY(availableArea().contains(notice->frameGeometry()));
        QVERIFY(!notice->frameGeometry().intersects(globalRect(challenge->Write1)));
        QCOMPARE(QApplication::activeWindow(), challenge);

        // Dragged by the user onto the notice, the input box still shows.
        challenge->move(challenge->pos() + (notice->frameGeometry().center() - globalRect(challenge->Write1).center()));
        QTRY_VERIFY(!notice->frameGeometry().intersects(globalRect(challenge->Write1)));
        QVERIFY(availableArea().contains(notice->frameGeometry()));
    }

    // A bus thread says a trouble began while the GUI thread, later, says it
    // ended, or the other way round: the window follows what was said last,
    // whichever word reaches the GUI thread first.
    void theLastWordSaidWinsWhicheverThreadSaidIt()
    {
        ui::NoticeWindows notices;
        core::TroubleChannel troubles({}, &notices);

        std::thread([&troubles] { troubles.begin(core::Trouble::NoKeepAwake, "logind refused"); }).join();
        troubles.end(core::Trouble::NoKeepAwake); // before the bus thread's word reached the window
        QCoreApplication::sendPostedEvents(); // the bus thread's word, now
        QVERIFY(!theNoticeSays(kNoKeepAwake));
        QVERIFY(shownNotices().isEmpty());

        troubles.begin(core::Trouble::NoKeepAwake, "logind refused");
        QVERIFY(theNoticeSays(kNoKeepAwake));
        std::thread([&troubles] { troubles.end(core::Trouble::NoKeepAwake); }).join();
        troubles.begin(core::Trouble::NoKeepAwake, "the portal gave no answer");
        QCoreApplication::sendPostedEvents();
        QVERIFY(theNoticeSays(kNoKeepAwake));

        std::thread([&troubles] { troubles.end(core::Trouble::NoKeepAwake); }).join();
        QTRY_VERIFY(shownNotices().isEmpty());
    }
};

QTEST_MAIN(NoticeTest)
#include "notice_test.moc"
