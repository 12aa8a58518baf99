#include "effects.h"

#include <ostream>

namespace mezamerun::core {

namespace fx {
Effect show(Window w) { return {.action = Action::Show, .window = w}; }
Effect showForAlarm(Window w) { return {.action = Action::ShowForAlarm, .window = w}; }
Effect restore(Window w) { return {.action = Action::Restore, .window = w}; }
Effect hide(Window w) { return {.action = Action::Hide, .window = w}; }
Effect setNormal(Window w) { return {.action = Action::SetNormal, .window = w}; }
Effect minimise(Window w) { return {.action = Action::Minimise, .window = w}; }
Effect repaint(Window w) { return {.action = Action::Repaint, .window = w}; }
Effect showTime() { return {.action = Action::ShowTime, .window = Window::Alarm, .control = Control::Panel1}; }
Effect setColor(Window w, TColor color) { return {.action = Action::SetColor, .window = w, .color = color}; }
Effect playSound(std::string name) { return {.action = Action::PlaySound, .text = std::move(name)}; }
Effect lightScreen() { return {.action = Action::LightScreen}; }
Effect setText(Window w, Control c, std::string text)
{
    return {.action = Action::SetText, .window = w, .control = c, .text = std::move(text)};
}
} // namespace fx

namespace {

const char* nameOf(Window w)
{
    switch (w) {
    case Window::OpeningTitle: return "OpeningTitle";
    case Window::Alarm: return "Alarm";
    case Window::Aboutme: return "Aboutme";
    case Window::GetGame: return "GetGame";
    case Window::HelpForm: return "HelpForm";
    }
    return "?";
}

const char* nameOf(Control c)
{
    switch (c) {
    case Control::None: return "";
    case Control::Edit1: return "Edit1";
    case Control::Edit2: return "Edit2";
    case Control::Panel1: return "Panel1";
    case Control::Write1: return "Write1";
    }
    return "?";
}

} // namespace

std::ostream& operator<<(std::ostream& out, const Effect& e)
{
    switch (e.action) {
    case Action::Show: return out << "show " << nameOf(e.window);
    case Action::ShowForAlarm: return out << "show for the alarm " << nameOf(e.window);
    case Action::Restore: return out << "restore " << nameOf(e.window);
    case Action::Hide: return out << "hide " << nameOf(e.window);
    case Action::SetNormal: return out << "normal " << nameOf(e.window);
    case Action::Minimise: return out << "minimise " << nameOf(e.window);
    case Action::Repaint: return out << "repaint " << nameOf(e.window);
    case Action::ShowTime: return out << "show time in " << nameOf(e.control);
    case Action::SetColor: return out << "colour " << nameOf(e.window) << " " << e.color;
    case Action::PlaySound: return out << "play " << e.text;
    case Action::LightScreen: return out << "light the screen";
    case Action::SetText: return out << "text " << nameOf(e.control) << " \"" << e.text << "\"";
    }
    return out << "?";
}

} // namespace mezamerun::core
