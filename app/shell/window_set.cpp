#include "window_set.h"

#include <QCoreApplication>

namespace mezamerun::app {

namespace {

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
    // Sends the window to the window system now; keys and clicks wait.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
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
