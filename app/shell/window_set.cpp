#include "window_set.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QTimer>
#include <QWindow>

#include <chrono>

namespace mezamerun::app {

namespace {

// Longest the hidden windows wait for the main one to be on the screen.
constexpr std::chrono::milliseconds kFirstShowWait{300};

// Ends `loop` once the window system has put the window on the screen.
class ExposeWatch : public QObject {
public:
    ExposeWatch(QWindow& window, QEventLoop& loop) : window_(window), loop_(loop) { window_.installEventFilter(this); }
    ~ExposeWatch() override { window_.removeEventFilter(this); }
    ExposeWatch(const ExposeWatch&) = delete;
    ExposeWatch& operator=(const ExposeWatch&) = delete;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Quit after the window has handled it and painted.
        if (watched == &window_ && event->type() == QEvent::Expose)
            QTimer::singleShot(0, &loop_, &QEventLoop::quit);
        return false;
    }

private:
    QWindow& window_;
    QEventLoop& loop_;
};

// Sends the window to the window system and lets it be put on the screen
// and painted before the hidden windows are made: on a busy machine the
// window manager waits for the same processor. Keys and clicks wait. A
// minimised window, or a window system that does not say, is waited for no
// longer than kFirstShowWait.
void letItShow(QWidget& window)
{
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    QWindow* handle = window.windowHandle();
    if (!handle || handle->isExposed() || window.isMinimized())
        return;
    QEventLoop loop;
    const ExposeWatch watch(*handle, loop);
    QTimer::singleShot(kFirstShowWait, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

template <class Window>
std::unique_ptr<Window> create(ui::Program& program, Window* ui::Program::*reference)
{
    auto window = std::make_unique<Window>(program);
    program.*reference = window.get();
    window->FormCreate();
    return window;
}

} // namespace

WindowSet createWindowSet(ui::Program& program)
{
    WindowSet set;
    set.OpeningTitle = create(program, &ui::Program::OpeningTitle);
    set.Alarm = create(program, &ui::Program::Alarm);
    set.Aboutme = create(program, &ui::Program::Aboutme);
    set.GetGame = create(program, &ui::Program::GetGame);
    set.HelpForm = create(program, &ui::Program::HelpForm);
    return set;
}

WindowSet startWindowSet(ui::Program& program)
{
    WindowSet set;
    set.OpeningTitle = create(program, &ui::Program::OpeningTitle);
    showMainWindow(*set.OpeningTitle);
    letItShow(*set.OpeningTitle);
    set.Alarm = create(program, &ui::Program::Alarm);
    set.Aboutme = create(program, &ui::Program::Aboutme);
    set.GetGame = create(program, &ui::Program::GetGame);
    set.HelpForm = create(program, &ui::Program::HelpForm);
    return set;
}

void showMainWindow(ui::TOpeningTitle& window)
{
    window.show();
}

} // namespace mezamerun::app
