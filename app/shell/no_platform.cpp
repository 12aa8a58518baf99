#include "no_platform.h"

#include "platform/platform_choice.h"
#ifndef _WIN32
#include "notify/start_failure_notification.h"
#include "power/power_bus.h"
#endif

#include "core/application_title.h"

#include <QString>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace mezamerun::app {
namespace {

std::string valueOf(const char* variable)
{
    const char* value = std::getenv(variable);
    return value ? value : "";
}

// What is missing, then what the user can do.
std::string whatToDo(platform::DisplayKind tried)
{
    switch (tried) {
    case platform::DisplayKind::Wayland:
        return "Wayland のデスクトップに表示するための部品 qt6-wayland がないか、"
               "Wayland のデスクトップ (WAYLAND_DISPLAY=" + valueOf("WAYLAND_DISPLAY") + ") につながりません。\n"
               "「sudo apt install qt6-wayland」でインストールしてから起動し直すか、"
               "X11 のセッション (または Xwayland のあるセッション) で起動してください。\n";
    case platform::DisplayKind::X11:
        return "X の画面 (DISPLAY=" + valueOf("DISPLAY") + ") につながりません。\n"
               "デスクトップのセッションの中で起動してください。"
               "Wayland のデスクトップでは「sudo apt install qt6-wayland」で qt6-wayland をインストールしてください。\n";
    case platform::DisplayKind::None:
        return "表示する画面がありません (DISPLAY も WAYLAND_DISPLAY もありません)。\n"
               "デスクトップにログインして、その中で起動してください。\n";
    case platform::DisplayKind::UserChoice:
        return "QT_QPA_PLATFORM=" + valueOf("QT_QPA_PLATFORM") + " で指定された表示先を開けません。\n"
               "QT_QPA_PLATFORM を外すか、開ける表示先にして起動し直してください。\n";
    }
    return {};
}

QtMessageHandler previousHandler = nullptr;

void tellFatalAsNoPlatform(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type != QtFatalMsg) {
        previousHandler(type, context, message);
        return;
    }
    tellNoPlatform(message.toStdString());
    // Nothing of the program runs yet that would need an orderly end.
    std::_Exit(1);
}

} // namespace

void tellNoPlatform(std::string_view qtSays)
{
    const auto tried = platform::displayKindTried(std::getenv("WAYLAND_DISPLAY"), std::getenv("DISPLAY"),
                                                  std::getenv("QT_QPA_PLATFORM"));
    const std::string cannotStart = "画面を開けないため、起動できません。";
    const std::string toDo = whatToDo(tried);
    std::string text = std::string(core::kApplicationTitle) + ": " + cannotStart + "\n" + toDo;
    const std::string_view firstLine = qtSays.substr(0, qtSays.find('\n'));
    if (!firstLine.empty())
        text += "(Qt: " + std::string(firstLine) + ")\n";
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
#ifndef _WIN32
    // Started from a menu, the user reads no journal: a Wayland desktop may
    // still show a notification, where no window of ours can appear.
    notify::notifyStartFailure(power::BusAddresses::fromEnvironment().session,
                               std::string(core::kApplicationTitle) + "を起動できません", cannotStart + "\n" + toDo);
#endif
}

NoPlatformWatch::NoPlatformWatch()
{
    previousHandler = qInstallMessageHandler(tellFatalAsNoPlatform);
}

NoPlatformWatch::~NoPlatformWatch()
{
    qInstallMessageHandler(previousHandler);
}

} // namespace mezamerun::app
