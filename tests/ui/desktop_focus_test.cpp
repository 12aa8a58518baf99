// The program's windows on a real desktop: an Xvfb of the test's own with
// openbox managing it, and another program's window beside them. Who holds
// the keyboard and what stands above what is read from the X server, as the
// user lives it.

#include "Plimo_U01.h"
#include "Plimo_U02.h"
#include "Plimo_U04.h"
#include "fonts.h"
#include "harness.h"
#include "private_x_server.h"
#include "user_actions.h"
#include "x_client.h"

#include "core/trouble_channel.h"
#include "desktop/x11_window_system.h"
#include "notice_window.h"

#include <QApplication>
#include <QButtonGroup>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QTest>
#include <QWindow>

#include <algorithm>
#include <memory>

namespace mezamerun::test {
namespace {

constexpr int kDesktopMs = 10000;

bool contains(const std::vector<std::uint32_t>& values, std::uint32_t value)
{
    return std::find(values.begin(), values.end(), value) != values.end();
}

QRect globalRect(const QWidget* control)
{
    return {control->mapToGlobal(QPoint(0, 0)), control->size()};
}

// What the user does with the mouse and keyboard, through the X server.
bool xdotool(const QStringList& arguments)
{
    return QProcess::execute(QStringLiteral("xdotool"), arguments) == 0;
}

// A typing alarm set for 07:30 and started; the main window is minimised.
// Each step waits for the desktop to have followed the one before.
void armTypingAlarm(Harness& h, XClient& eyes)
{
    ui::TOpeningTitle* main = h.program.OpeningTitle;
    QTest::mouseClick(main->RadioModeItems->button(1), Qt::LeftButton);
    ui::TAlarm* dialog = h.program.Alarm;
    QTest::mouseClick(main->BtnSettei, Qt::LeftButton);
    QVERIFY(QTest::qWaitForWindowActive(dialog, kDesktopMs));
    typeInto(dialog->CBox1, QStringLiteral("07"));
    typeInto(dialog->CBox2, QStringLiteral("30"));
    QTest::mouseClick(dialog->RadioButton1, Qt::LeftButton);
    QTest::mouseClick(dialog->BtnSettei, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(eyes.inputFocus(), static_cast<xcb_window_t>(main->winId()), kDesktopMs);
    QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::focusWindow(), main->windowHandle(), kDesktopMs);
    QTest::mouseClick(main->BtnKidou, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(eyes.inputFocus() != static_cast<xcb_window_t>(main->winId()), kDesktopMs);
    QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::focusWindow(), nullptr, kDesktopMs);
    h.tickAt(7, 29, 59, 400);
}

// The edit menu the program shows now, if any.
QMenu* shownMenu()
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* menu = qobject_cast<QMenu*>(window); menu && menu->isVisible())
            return menu;
    }
    return nullptr;
}

// The time the window last told the desktop of a user action in it.
std::uint32_t userTimeOf(XClient& eyes, xcb_window_t window)
{
    const std::vector<std::uint32_t> timeWindow = eyes.cardinals(window, "_NET_WM_USER_TIME_WINDOW", XCB_ATOM_WINDOW);
    const std::vector<std::uint32_t> time =
        eyes.cardinals(timeWindow.empty() ? window : timeWindow.front(), "_NET_WM_USER_TIME", XCB_ATOM_CARDINAL);
    return time.empty() ? 0 : time.front();
}

} // namespace

class DesktopFocusTest : public QObject {
    Q_OBJECT

public:
    explicit DesktopFocusTest(QString display) : display_(std::move(display)) {}

private:
    QString display_;
    // Another program on the desktop, and the whole program with a typing
    // alarm armed for 07:30, made anew for each test.
    std::unique_ptr<XClient> x_;
    std::unique_ptr<Harness> h_;
    // The window system as the program has it on X.
    std::unique_ptr<desktop::X11WindowSystem> windowSystem_;

    // The alarm rings; the challenge window holds the keyboard.
    void ringAndWaitForTheKeyboard()
    {
        h_->tickAt(7, 30, 0, 400);
        ui::TGetGame* challenge = h_->program.GetGame;
        QTRY_COMPARE_WITH_TIMEOUT(x_->inputFocus(), static_cast<xcb_window_t>(challenge->winId()), kDesktopMs);
        QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::focusWindow(), challenge->windowHandle(), kDesktopMs);
    }

private slots:
    void initTestCase()
    {
        windowSystem_ = desktop::X11WindowSystem::connectIfOnX();
        QVERIFY(windowSystem_);
    }

    void init()
    {
        x_ = std::make_unique<XClient>(display_);
        QVERIFY(x_->connected());
        h_ = std::make_unique<Harness>();
        h_->program.windowSystem = windowSystem_.get();
        h_->random.values = {0, 4, 8, 12};
        armTypingAlarm(*h_, *x_);
    }

    void cleanup()
    {
        h_.reset();
        x_.reset();
    }

    // The input box's own edit menu, opened with the mouse and closed with
    // Escape while the user types: the window never left them, so the
    // sentence stays the one they are typing.
    void theInputBoxsMenuKeepsTheSentence()
    {
        XClient& eyes = *x_;
        Harness& h = *h_;
        ringAndWaitForTheKeyboard();
        ui::TGetGame* challenge = h.program.GetGame;
        const QString sentence = challenge->Look1->text();
        const std::size_t draws = h.random.draws;
        QInputMethodEvent commit;
        commit.setCommitString(QStringLiteral("おは"));
        QApplication::sendEvent(challenge->Write1, &commit);

        for (int round = 0; round < 3; ++round) {
            // A little further each time: one click on another's place would be a double click.
            const QPoint inTheBox = challenge->Write1->mapToGlobal(QPoint(40 + 80 * round, 10));
            QVERIFY(xdotool({QStringLiteral("mousemove"), QString::number(inTheBox.x()), QString::number(inTheBox.y()),
                             QStringLiteral("click"), QStringLiteral("3")}));
            QTRY_VERIFY_WITH_TIMEOUT(shownMenu(), kDesktopMs);
            QVERIFY(QTest::qWaitForWindowExposed(shownMenu(), kDesktopMs));
            QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
            QTRY_VERIFY_WITH_TIMEOUT(!shownMenu(), kDesktopMs);
            QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::focusWindow(), challenge->windowHandle(), kDesktopMs);
            QVERIFY(eyes.syncWithWindowManager());
            QCoreApplication::processEvents();
            QCOMPARE(challenge->Look1->text(), sentence);
        }
        QCOMPARE(h.random.draws, draws);
        QCOMPARE(challenge->Write1->text(), QStringLiteral("おは"));
    }

    // The user works in a full-screen window of another program and has
    // just clicked in it when the alarm rings. The challenge window comes
    // over it with the keyboard, asking with the server's time of now, and
    // stays above it when that program raises its window again.
    void theChallengeComesOverAFullScreenWindowTheUserWorksIn()
    {
        XClient& user = *x_;
        Harness& h = *h_;
        QVERIFY(user.openWindow(true));
        QVERIFY(xdotool({QStringLiteral("mousemove"), QStringLiteral("300"), QStringLiteral("20"),
                         QStringLiteral("click"), QStringLiteral("1")}));
        QVERIFY(user.syncWithWindowManager());
        const std::uint32_t clicked = user.serverTime();

        h.tickAt(7, 30, 0, 400);
        ui::TGetGame* challenge = h.program.GetGame;
        const auto game = static_cast<xcb_window_t>(challenge->winId());
        // The time the window is mapped with, which the window manager weighs
        // against the click: read before the program has handled anything
        // the desktop said since, which would freshen its time by luck.
        xcb_flush(qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection());
        const std::uint32_t mappedWith = userTimeOf(user, game);
        QVERIFY2(mappedWith >= clicked, qPrintable(QStringLiteral("mapped with %1, clicked at %2").arg(mappedWith).arg(clicked)));

        QTRY_COMPARE_WITH_TIMEOUT(user.inputFocus(), game, kDesktopMs);
        QVERIFY(user.syncWithWindowManager());
        QVERIFY(user.above(game, user.window()));
        QVERIFY(contains(user.atoms(game, "_NET_WM_STATE"), user.atom("_NET_WM_STATE_ABOVE")));
        // The window manager may focus the window at its map, before the
        // toolkit has handled the map and sent the request it held back.
        const auto askedFor = [&user, game] {
            const auto requests = user.activationRequests();
            return std::any_of(requests.begin(), requests.end(), [game](const auto& r) { return r.first == game; });
        };
        QTRY_VERIFY_WITH_TIMEOUT(askedFor(), kDesktopMs);
        for (const auto& [window, time] : user.activationRequests()) {
            if (window == game)
                QVERIFY2(time >= clicked, qPrintable(QStringLiteral("asked at %1, clicked at %2").arg(time).arg(clicked)));
        }

        // The other program raises its window while it has no keyboard.
        user.raiseWindow();
        QVERIFY(user.syncWithWindowManager());
        QVERIFY(user.above(game, user.window()));
        QCOMPARE(user.inputFocus(), game);

        // Typed, the challenge goes, and with it its place above the others.
        QInputMethodEvent commit;
        commit.setCommitString(challenge->Look1->text());
        QApplication::sendEvent(challenge->Write1, &commit);
        QVERIFY(!challenge->isVisible());
        QVERIFY(!(challenge->windowHandle()->flags() & Qt::WindowStaysOnTopHint));
    }

    // Help, asked for from the challenge window while it keeps above the
    // others, comes over it with the keyboard.
    void helpAskedForWhileItRingsComesOverTheChallenge()
    {
        ringAndWaitForTheKeyboard();
        ui::TGetGame* challenge = h_->program.GetGame;
        QTest::mouseClick(challenge->Button1, Qt::LeftButton);
        const auto help = static_cast<xcb_window_t>(h_->program.HelpForm->winId());
        QTRY_COMPARE_WITH_TIMEOUT(x_->inputFocus(), help, kDesktopMs);
        QVERIFY(x_->syncWithWindowManager());
        QVERIFY(x_->above(help, static_cast<xcb_window_t>(challenge->winId())));
    }

    // A trouble told while the challenge rings: the notice says it without
    // ever being offered the keyboard, stays under the challenge window and
    // clear of its input box, and what the user types next goes there.
    void theNoticeTakesNoKeyboardFromTheChallenge()
    {
        XClient& eyes = *x_;
        ringAndWaitForTheKeyboard();
        ui::TGetGame* challenge = h_->program.GetGame;
        const auto game = static_cast<xcb_window_t>(challenge->winId());

        ui::NoticeWindows notices(windowSystem_.get());
        core::TroubleChannel troubles({}, &notices);
        for (const core::Trouble trouble : {core::Trouble::NoSound, core::Trouble::Unheard, core::Trouble::NoWakeTimer,
                                            core::Trouble::NoKeepAwake, core::Trouble::NoLidLock})
            troubles.begin(trouble, "details");
        QWidget* notice = nullptr;
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window->objectName() == QStringLiteral("NoticeBox") && window->isVisible())
                notice = window;
        }
        QVERIFY(notice);
        QVERIFY(QTest::qWaitForWindowExposed(notice, kDesktopMs));
        const auto box = static_cast<xcb_window_t>(notice->winId());
        QVERIFY(eyes.syncWithWindowManager());

        // ICCCM: the input hint set and false, and no take-focus protocol.
        const std::vector<std::uint32_t> hints = eyes.cardinals(box, "WM_HINTS", XCB_ATOM_WM_HINTS);
        QVERIFY(hints.size() >= 2);
        QVERIFY(hints[0] & 1u);
        QCOMPARE(hints[1], 0u);
        QVERIFY(!contains(eyes.atoms(box, "WM_PROTOCOLS"), eyes.atom("WM_TAKE_FOCUS")));
        QVERIFY(contains(eyes.atoms(box, "WM_PROTOCOLS"), eyes.atom("WM_DELETE_WINDOW")));

        QCOMPARE(eyes.inputFocus(), game);
        QVERIFY(eyes.above(game, box));
        QTRY_VERIFY(!notice->frameGeometry().intersects(globalRect(challenge->Write1)));
        QVERIFY(xdotool({QStringLiteral("type"), QStringLiteral("zz")}));
        QTRY_COMPARE_WITH_TIMEOUT(challenge->Write1->text(), QStringLiteral("zz"), kDesktopMs);
    }

    // The user looks at the main window when the alarm rings: the keyboard
    // goes from it to the challenge window and rests nowhere between, not
    // on the other program's window the user worked in before.
    void theKeyboardGoesFromTheMainWindowStraightToTheChallenge()
    {
        XClient& user = *x_;
        Harness& h = *h_;
        QVERIFY(user.openWindow(false));
        ui::TOpeningTitle* main = h.program.OpeningTitle;
        const auto mainWindow = static_cast<xcb_window_t>(main->winId());
        // Brought back from the task bar.
        QVERIFY(xdotool({QStringLiteral("windowactivate"), QString::number(mainWindow)}));
        QTRY_COMPARE_WITH_TIMEOUT(user.inputFocus(), mainWindow, kDesktopMs);
        QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::focusWindow(), main->windowHandle(), kDesktopMs);
        user.focusedSince();

        QList<QWindow*> focusChanges;
        const QMetaObject::Connection watch = connect(qApp, &QGuiApplication::focusWindowChanged, this,
                                                      [&focusChanges](QWindow* w) { focusChanges << w; });
        h.tickAt(7, 30, 0, 400);
        const auto game = static_cast<xcb_window_t>(h.program.GetGame->winId());
        QTRY_COMPARE_WITH_TIMEOUT(user.inputFocus(), game, kDesktopMs);
        QVERIFY(QTest::qWaitForWindowActive(h.program.GetGame, kDesktopMs));
        QVERIFY(user.syncWithWindowManager());
        QCoreApplication::processEvents();
        disconnect(watch);

        QVERIFY(!user.focusedSince());
        QStringList changes;
        for (const QWindow* window : focusChanges)
            changes << (window ? window->title() : QStringLiteral("none"));
        QVERIFY2(focusChanges == QList<QWindow*>{h.program.GetGame->windowHandle()}, qPrintable(changes.join(u',')));
        QVERIFY(!main->isVisible());
    }
};

} // namespace mezamerun::test

int main(int argc, char** argv)
{
    using namespace mezamerun::test;
    PrivateXServer server;
    if (!useForTheApplication(server, "1280x1024"))
        return 1;
    XClient eyes(server.display());
    PrivateWindowManager windowManager;
    if (!windowManager.start(eyes))
        return 1;
    QApplication app(argc, argv);
    mezamerun::ui::keepLargeBoldText();
    DesktopFocusTest test(server.display());
    return QTest::qExec(&test, argc, argv);
}

#include "desktop_focus_test.moc"
