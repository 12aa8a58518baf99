#include "window_activation.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#include <charconv>
#include <string_view>

namespace mezamerun::notify {

std::optional<unsigned int> startupIdTime(const std::string& token)
{
    constexpr std::string_view kMark = "_TIME";
    const std::size_t at = token.rfind(kMark);
    if (at == std::string::npos)
        return std::nullopt;
    const char* first = token.data() + at + kMark.size();
    const char* last = token.data() + token.size();
    unsigned int time = 0;
    const auto [end, error] = std::from_chars(first, last, time);
    if (error != std::errc() || end != last || first == last)
        return std::nullopt;
    return time;
}

void activateForNotification(QWidget* window, const std::string& token, ui::WindowSystem* system)
{
    const QString platform = QGuiApplication::platformName();
    const std::optional<unsigned int> choiceTime =
        platform == QLatin1String("xcb") ? startupIdTime(token) : std::nullopt;
    // Without the time of the user's choice, the time of now: they have just chosen.
    if (system && !choiceTime)
        system->takeTimeOfNow();
    if (window->isMinimized())
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    // Qt's Wayland plugin hands this variable to the compositor with the
    // activation it requests next, and unsets it.
    if (platform.startsWith(QLatin1String("wayland")) && !token.empty())
        qputenv("XDG_ACTIVATION_TOKEN", QByteArray::fromStdString(token));
    window->activateWindow();
    if (QWindow* handle = window->windowHandle(); system && choiceTime && handle)
        system->requestActivation(*handle, *choiceTime);
}

} // namespace mezamerun::notify
