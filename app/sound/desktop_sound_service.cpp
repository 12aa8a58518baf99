#include "desktop_sound_service.h"

#include "alsa_player.h"
#include "pulse_beeps.h"
#include "pulse_session.h"
#include "sound_name.h"
#include "sound_source.h"

#include <QApplication>
#include <QMetaObject>
#include <QThread>
#include <QTimer>

#include <utility>

namespace mezamerun::sound {
namespace {

constexpr std::string_view kNoSoundFile = "no sound file ";

int millisecondsUntil(std::chrono::steady_clock::time_point when, std::chrono::steady_clock::time_point now)
{
    if (when <= now)
        return 0;
    // Rounded up: a deadline checked a moment early finds the beep still on time.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(when - now);
    return static_cast<int>(left.count());
}

} // namespace

DesktopSoundService::DesktopSoundService(QStringList searchDirectories, Bell bell, core::TroubleChannel& troubles,
                                         RouteList routes, Now now)
    : searchDirectories_(std::move(searchDirectories)),
      bell_(std::move(bell)),
      troubles_(troubles),
      now_(std::move(now)),
      watcher_(std::make_unique<QObject>())
{
    routes_.reserve(routes.size());
    for (std::size_t index = 0; index < routes.size(); ++index) {
        SoundRoute::Listener listener{
            [this, index](std::uint64_t beepNumber) { onStarted(index, beepNumber); },
            [this, index](std::uint64_t beepNumber, const RouteFailure& failure) {
                onFailed(index, beepNumber, failure);
            }};
        routes_.push_back({routes[index].name, routes[index].make(std::move(listener))});
    }
}

// The routes go first (the last member), so that none calls back into what
// is already gone; then the watcher, with the deadlines it still had.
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

DesktopSoundService::RouteList DesktopSoundService::systemRoutes()
{
    return systemRoutes(std::make_shared<PulseSession>());
}

DesktopSoundService::RouteList DesktopSoundService::systemRoutes(const std::shared_ptr<PulseSession>& session)
{
    return {soundServerRoute(session), soundCardRoute()};
}

DesktopSoundService::RouteEntry DesktopSoundService::soundServerRoute()
{
    return soundServerRoute(std::make_shared<PulseSession>());
}

DesktopSoundService::RouteEntry DesktopSoundService::soundServerRoute(std::shared_ptr<PulseSession> session)
{
    return {"the sound server",
            [session = std::move(session)](SoundRoute::Listener listener) -> std::unique_ptr<SoundRoute> {
                return std::make_unique<PulseBeeps>(session, std::move(listener));
            }};
}

DesktopSoundService::RouteEntry DesktopSoundService::soundCardRoute()
{
    return {"the sound card", [](SoundRoute::Listener listener) -> std::unique_ptr<SoundRoute> {
                return std::make_unique<AlsaPlayer>(std::move(listener));
            }};
}

std::size_t DesktopSoundService::openUploads() const
{
    std::size_t uploads = 0;
    for (const Route& route : routes_) {
        if (const auto* pulse = dynamic_cast<const PulseBeeps*>(route.route.get()))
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
    Beep beep{0, sound->cacheName, sound->wave, now_() + kLatestStart};
    {
        const std::lock_guard lock(mutex_);
        beep.number = ++beepsAsked_;
        latest_ = InFlight{beep, 0, false, {}};
    }
    playFrom(0, std::move(beep));
}

void DesktopSoundService::setArmed(bool armed)
{
    {
        const std::lock_guard lock(mutex_);
        if (armed == armed_)
            return;
        armed_ = armed;
        if (armed)
            return;
        endedThrough_ = beepsAsked_;
    }
    troubles_.end(core::Trouble::NoSound);
}

// Read and checked at the first play, which is the start button's test beep,
// long before the alarm relies on the sound. A name with nothing to play is
// looked for again next time, so that a file put in place later is found.
const DesktopSoundService::Sound* DesktopSoundService::soundFor(std::string_view soundName)
{
    if (const auto found = sounds_.find(soundName); found != sounds_.end())
        return &found->second;
    ResolvedSound resolved = resolveSound(soundName, searchDirectories_, PulseBeeps::kMaxSampleBytes);
    const std::string source = "the sound " + std::string(soundName);
    for (std::size_t index = 0; index < resolved.problems.size(); ++index) {
        const std::string& problem = resolved.problems[index];
        // Each file that does not play is its own kind, by its place in the search.
        const std::string kind = problem.starts_with(kNoSoundFile) ? "missing" : "unplayable " + std::to_string(index);
        troubles_.problem({source, kind}, problem);
    }
    if (!resolved.sound)
        return nullptr;
    Sound sound{sampleCacheName(soundName, *resolved.sound), std::move(resolved.sound)};
    return &sounds_.emplace(std::string(soundName), std::move(sound)).first->second;
}

// Offers the beep to each route from routeIndex on until one takes it. Runs
// on the GUI thread for a new beep or a missed deadline, on a route's own
// thread when that route gave up on it; never with the service's lock held,
// since a route may report from inside its own lock.
void DesktopSoundService::playFrom(std::size_t routeIndex, Beep beep)
{
    std::vector<std::string> failures;
    for (std::size_t index = routeIndex; index < routes_.size(); ++index) {
        const std::optional<RouteFailure> refused = routes_[index].route->play(beep);
        if (!refused) {
            if (!routes_[index].route->failsLateBeepsItself())
                watch(index, beep);
            return;
        }
        sayFailure(index, *refused);
        const std::lock_guard lock(mutex_);
        // A newer beep, or a route that gave up on it meanwhile, took over.
        if (!latest_ || latest_->beep.number != beep.number || latest_->routeIndex != index)
            return;
        latest_->failures.push_back(routes_[index].name + ": " + refused->detail);
        latest_->routeIndex = index + 1;
        beep.startBy = latest_->beep.startBy = now_() + kLatestStart;
        failures = latest_->failures;
    }
    if (routeIndex >= routes_.size()) {
        const std::lock_guard lock(mutex_);
        if (latest_ && latest_->beep.number == beep.number)
            failures = latest_->failures;
    }
    noRouteLeft(beep.number, failures);
}

void DesktopSoundService::onStarted(std::size_t routeIndex, std::uint64_t beepNumber)
{
    {
        const std::lock_guard lock(mutex_);
        if (latest_ && latest_->beep.number == beepNumber && latest_->routeIndex == routeIndex)
            latest_->started = true;
    }
    // Heard: each of this route's failures is news again, and the user's
    // notice goes.
    troubles_.sourceWorking(routes_[routeIndex].name);
    troubles_.end(core::Trouble::NoSound);
}

void DesktopSoundService::onFailed(std::size_t routeIndex, std::uint64_t beepNumber, const RouteFailure& failure)
{
    sayFailure(routeIndex, failure);
    giveUp(routeIndex, beepNumber, failure);
}

// A route that has not started the beep by its deadline has failed it,
// whether or not it still answers: the next route gets it now, while it can
// still be heard in time.
void DesktopSoundService::onDeadline(std::size_t routeIndex, std::uint64_t beepNumber)
{
    {
        const std::lock_guard lock(mutex_);
        if (!latest_ || latest_->beep.number != beepNumber || latest_->routeIndex != routeIndex || latest_->started)
            return;
    }
    const RouteFailure late{"late", routes_[routeIndex].name + " did not start the beep within " +
                                        std::to_string(kLatestStart.count()) + " ms"};
    onFailed(routeIndex, beepNumber, late);
}

// Hands the newest beep on from the route that gave up on it, if that route
// still held it: an older beep, or one that another route has taken since,
// one already heard, is not played again.
void DesktopSoundService::giveUp(std::size_t routeIndex, std::uint64_t beepNumber, const RouteFailure& failure)
{
    Beep beep;
    {
        const std::lock_guard lock(mutex_);
        if (!latest_ || latest_->beep.number != beepNumber || latest_->routeIndex != routeIndex || latest_->started)
            return;
        latest_->failures.push_back(routes_[routeIndex].name + ": " + failure.detail);
        latest_->routeIndex = routeIndex + 1;
        latest_->beep.startBy = now_() + kLatestStart;
        beep = latest_->beep;
    }
    playFrom(routeIndex + 1, std::move(beep));
}

// The deadline is watched on the watcher's thread, which is asked to from
// any other.
void DesktopSoundService::watch(std::size_t routeIndex, const Beep& beep)
{
    QObject* watcher = watcher_.get();
    const int delay = millisecondsUntil(beep.startBy, now_());
    const std::uint64_t number = beep.number;
    auto arm = [this, watcher, routeIndex, number, delay] {
        QTimer::singleShot(delay, Qt::PreciseTimer, watcher, [this, routeIndex, number] { onDeadline(routeIndex, number); });
    };
    if (QThread::currentThread() == watcher->thread())
        arm();
    else
        QMetaObject::invokeMethod(watcher, std::move(arm), Qt::QueuedConnection);
}

void DesktopSoundService::sayFailure(std::size_t routeIndex, const RouteFailure& failure)
{
    const std::string instead = routeIndex + 1 < routes_.size()
                                    ? "playing through " + routes_[routeIndex + 1].name + " instead"
                                    : "ringing the desktop bell instead";
    troubles_.problem({routes_[routeIndex].name, failure.kind}, failure.detail + "; " + instead);
}

// The bell is all that is left, and on most desktops nobody hears it.
void DesktopSoundService::noRouteLeft(std::uint64_t beepNumber, const std::vector<std::string>& failures)
{
    std::string details;
    for (const std::string& failure : failures)
        details += (details.empty() ? "" : "\n") + failure;
    ringBell();
    {
        const std::lock_guard lock(mutex_);
        if (beepNumber <= endedThrough_)
            return; // the alarm it was for is over
    }
    troubles_.begin(core::Trouble::NoSound, details);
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
