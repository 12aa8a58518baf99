#include "desktop_sound_service.h"

#include "alsa_player.h"
#include "pulse_player.h"
#include "sound_name.h"
#include "sound_source.h"

#include <QApplication>
#include <QMetaObject>
#include <QThread>

#include <cstdio>
#include <utility>

namespace mezamerun::sound {

DesktopSoundService::DesktopSoundService(QStringList searchDirectories, Bell bell, Report report,
                                         core::UserNotice* notice, RouteList routes, Now now)
    : searchDirectories_(std::move(searchDirectories)),
      bell_(std::move(bell)),
      report_(std::move(report)),
      notice_(notice),
      now_(std::move(now))
{
    routes_.reserve(routes.size());
    for (std::size_t index = 0; index < routes.size(); ++index) {
        auto failed = [this, index](std::uint64_t beepNumber, const std::string& reason) {
            routeFailed(index, beepNumber, reason);
        };
        routes_.push_back({routes[index].name, routes[index].make(failed)});
    }
}

DesktopSoundService::~DesktopSoundService() = default;

QStringList DesktopSoundService::defaultSearchDirectories()
{
    QStringList directories;
    // Asked before the application object exists, Qt only warns and answers nothing.
    if (QCoreApplication::instance())
        directories << QCoreApplication::applicationDirPath();
    directories << QString::fromUtf8(MEZAMERUN_DATA_DIR);
    return directories;
}

DesktopSoundService::Bell DesktopSoundService::systemBell()
{
    return [] {
        // The bell belongs to the desktop session, which a program without a
        // GUI application object does not have.
        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            QApplication::beep();
    };
}

DesktopSoundService::Report DesktopSoundService::standardErrorReport()
{
    return [](const std::string& line) { std::fprintf(stderr, "mezamerun: %s\n", line.c_str()); };
}

DesktopSoundService::RouteList DesktopSoundService::systemRoutes()
{
    return {soundServerRoute(), soundCardRoute()};
}

DesktopSoundService::RouteEntry DesktopSoundService::soundServerRoute()
{
    return {"the sound server", [](SoundRoute::Failed failed) -> std::unique_ptr<SoundRoute> {
                return std::make_unique<PulsePlayer>(std::move(failed));
            }};
}

DesktopSoundService::RouteEntry DesktopSoundService::soundCardRoute()
{
    return {"ALSA's default device", [](SoundRoute::Failed failed) -> std::unique_ptr<SoundRoute> {
                return std::make_unique<AlsaPlayer>(std::move(failed));
            }};
}

std::size_t DesktopSoundService::openUploads() const
{
    std::size_t uploads = 0;
    for (const Route& route : routes_) {
        if (const auto* pulse = dynamic_cast<const PulsePlayer*>(route.route.get()))
            uploads += pulse->openUploads();
    }
    return uploads;
}

void DesktopSoundService::playAsync(std::string_view soundName)
{
    if (!isBareSoundName(soundName))
        return;
    const Sound* sound = soundFor(soundName);
    if (!sound) {
        ringBell();
        return;
    }
    Beep beep{0, sound->cacheName, sound->wave, now_()};
    {
        const std::lock_guard lock(mutex_);
        // A beep before this one that no route had to give up on was heard:
        // should every route fail again later, that is news for the user.
        if (latest_ && !latestReachedBell_)
            userTold_ = false;
        beep.number = ++beepsAsked_;
        latest_ = beep;
        latestReachedBell_ = false;
        latestFailures_.clear();
    }
    playFrom(0, beep);
}

// Read and checked at the first play, which is the start button's test beep,
// long before the alarm relies on the sound. A name with nothing to play is
// looked for again next time, so that a file put in place later is found.
const DesktopSoundService::Sound* DesktopSoundService::soundFor(std::string_view soundName)
{
    if (const auto found = sounds_.find(soundName); found != sounds_.end())
        return &found->second;
    ResolvedSound resolved = resolveSound(soundName, searchDirectories_, PulsePlayer::kMaxSampleBytes);
    for (const std::string& problem : resolved.problems)
        reportOnce(problem);
    if (!resolved.sound)
        return nullptr;
    Sound sound{sampleCacheName(soundName, *resolved.sound), std::move(resolved.sound)};
    return &sounds_.emplace(std::string(soundName), std::move(sound)).first->second;
}

// Runs on the caller's thread: the GUI thread for a new beep, a route's own
// thread when that route gave up on it. Never with the service's lock held,
// since a route may report a failure from inside its own lock.
void DesktopSoundService::playFrom(std::size_t routeIndex, const Beep& beep)
{
    for (std::size_t index = routeIndex; index < routes_.size(); ++index) {
        const std::optional<std::string> refused = routes_[index].route->play(beep);
        if (!refused)
            return;
        reportFailure(index, *refused);
    }
    noRouteLeft();
}

void DesktopSoundService::routeFailed(std::size_t routeIndex, std::uint64_t beepNumber, const std::string& reason)
{
    reportFailure(routeIndex, reason);
    std::optional<Beep> beep;
    {
        const std::lock_guard lock(mutex_);
        // Only the newest beep is handed on, and only while it can still
        // start on time: a beep from the past never plays.
        if (latest_ && latest_->number == beepNumber &&
            now_() - latest_->askedAt <= kLatestStart)
            beep = latest_;
    }
    if (beep)
        playFrom(routeIndex + 1, *beep);
}

void DesktopSoundService::reportFailure(std::size_t routeIndex, const std::string& reason)
{
    {
        const std::lock_guard lock(mutex_);
        latestFailures_.push_back(routes_[routeIndex].name + ": " + reason);
    }
    const std::string instead = routeIndex + 1 < routes_.size()
                                    ? "playing through " + routes_[routeIndex + 1].name + " instead"
                                    : "ringing the desktop bell instead";
    reportOnce(reason + "; " + instead);
}

void DesktopSoundService::reportOnce(const std::string& problem)
{
    {
        const std::lock_guard lock(mutex_);
        if (!reported_.insert(problem).second)
            return;
    }
    report_(problem);
}

// The bell is all that is left, and on most desktops nobody hears it.
void DesktopSoundService::noRouteLeft()
{
    bool tell = false;
    std::string details;
    {
        const std::lock_guard lock(mutex_);
        latestReachedBell_ = true;
        tell = !std::exchange(userTold_, true);
        for (const std::string& failure : latestFailures_)
            details += (details.empty() ? "" : "\n") + failure;
    }
    ringBell();
    if (tell && notice_)
        notice_->tell(core::Trouble::NoSound, details);
}

// The bell is the desktop's, and rings from the thread that runs it.
void DesktopSoundService::ringBell()
{
    QCoreApplication* application = QCoreApplication::instance();
    if (!application || QThread::currentThread() == application->thread()) {
        bell_();
        return;
    }
    QMetaObject::invokeMethod(application, [bell = bell_] { bell(); }, Qt::QueuedConnection);
}

} // namespace mezamerun::sound
