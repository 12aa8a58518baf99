#ifndef _WIN32
#include "desktop/x11_window_system.h"
#include "notify/desktop_notification.h"
#include "notify/window_activation.h"
#include "power/power_bus.h"
#endif
#include "platform/platform_choice.h"
#include "platform/system_profile.h"
#include "platform/utf8_locale.h"
#include "power/system_power.h"
#include "power/system_wake_timer.h"
#include "shell/end_requests.h"
#include "shell/no_platform.h"
#include "shell/side_by_side.h"
#include "shell/system_clock.h"
#include "shell/window_set.h"
#include "sound/system_sound.h"

#include "core/alarm_notice.h"
#include "core/trouble_channel.h"

#include "apply_effects.h"
#include "fonts.h"
#include "notice_window.h"
#include "toolkit_japanese.h"

#include <QApplication>
#include <QIcon>

#include <cstdlib>
#include <memory>
#include <optional>

#ifdef _WIN32
// Windows has no org.freedesktop.Notifications: there the ringing alarm shows in its windows alone.
struct NoDesktopNotification final : mezamerun::core::AlarmNotification {
    void show(const std::optional<mezamerun::core::AlarmNotice>&) override {}
};
#endif

int main(int argc, char* argv[])
{
    mezamerun::ui::keepLargeBoldText();
#ifndef _WIN32
    if (const auto platform = mezamerun::platform::chosenQtPlatform(
            std::getenv("WAYLAND_DISPLAY"), std::getenv("DISPLAY"), std::getenv("QT_QPA_PLATFORM")))
        qputenv("QT_QPA_PLATFORM", QByteArray::fromStdString(*platform));
    // Before QApplication: its constructor applies the environment's locale.
    if (const auto locale = mezamerun::platform::utf8LocaleVariable(std::getenv("LC_ALL"), std::getenv("LC_CTYPE"),
                                                                    std::getenv("LANG")))
        qputenv(locale->name.c_str(), QByteArray::fromStdString(locale->value));
#endif
    std::optional<mezamerun::app::NoPlatformWatch> noPlatform(std::in_place);
    QApplication application(argc, argv);
    noPlatform.reset();
    mezamerun::ui::makeToolkitJapanese(application);
    QApplication::setApplicationName(QStringLiteral("mezamerun"));
    // The desktop entry's name: Wayland and the task bar group the windows under it.
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.mezamerun.Mezamerun"));
    // No display name: Qt would append it to every other window's caption.
    // The program's title shows as the main window's caption and the error box's.
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/mezamerun.png")));
    QApplication::setQuitOnLastWindowClosed(false);

#ifndef _WIN32
    const std::unique_ptr<mezamerun::ui::WindowSystem> windowSystem =
        mezamerun::desktop::X11WindowSystem::connectIfOnX();
#else
    const std::unique_ptr<mezamerun::ui::WindowSystem> windowSystem;
#endif
    mezamerun::ui::NoticeWindows notices(windowSystem.get());
    mezamerun::core::TroubleChannel troubles(mezamerun::core::TroubleChannel::toStandardError(), &notices);
    auto sound = mezamerun::sound::makeSystemSound(troubles);
    const auto profile = mezamerun::platform::makeSystemProfileService();
    mezamerun::app::SystemClock clock;
    mezamerun::app::ClockSeededRandom random;
    auto power = mezamerun::power::makeSystemPower(troubles);
    auto wakeTimer = mezamerun::power::makeSystemWakeTimer(troubles);
#ifndef _WIN32
    auto notification = std::make_unique<mezamerun::notify::DesktopNotification>(
        mezamerun::power::BusAddresses::fromEnvironment().session);
#else
    auto notification = std::make_unique<NoDesktopNotification>();
#endif
    {
        mezamerun::ui::Program program({*sound.service, clock, random, *profile, *power.keepAwake, *sound.output,
                                         *wakeTimer, *power.screenLight, *notification});
        program.windowSystem = windowSystem.get();
        auto windows = mezamerun::app::startWindowSet(program);
#ifndef _WIN32
        // The user chose the notice: on the GUI thread, while the windows exist.
        notification->onOpened([&program, context = windows.OpeningTitle.get()](const std::string& token) {
            QMetaObject::invokeMethod(
                context,
                [&program, token] {
                    if (QWidget* window = mezamerun::ui::windowThatEndsTheAlarm(program))
                        mezamerun::notify::activateForNotification(window, token, program.windowSystem);
                },
                Qt::QueuedConnection);
        });
#endif
        const std::jthread soundLibraries = mezamerun::sound::loadSoundLibrariesInBackground();
        mezamerun::app::EndRequests endRequests([&windows] { windows.OpeningTitle->closeOnRequest(); });
        QApplication::exec();
#ifndef _WIN32
        notification->onOpened(nullptr);
#endif
    }
    // Each layer ends within a bounded wait of its own (a hung bus, a hung
    // sound server, a helper slow to go); side by side, the program ends
    // within the longest of them. Qt's objects end on this thread.
    mezamerun::app::runSideBySide(
        [&] {
            wakeTimer.reset();
            sound.service.reset();
        },
        {[&] {
             power.screenLight.reset(); // it may use the keep-awake's thread
             power.keepAwake.reset();
         },
         [&] { sound.output.reset(); },
         [&] { notification.reset(); }});
    return 0;
}
