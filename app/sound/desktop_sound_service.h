#pragma once

#include "core/sound_service.h"
#include "core/trouble_channel.h"
#include "sound_route.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mezamerun::sound {

class PulseSession;

// Plays <name>.wav so that it is heard whatever the night did to the sound:
// through the desktop's sound server, else straight to the sound card, else
// with the desktop's bell, each beep trying the routes in that order. A route
// that turns a beep down, finds out it cannot play it, or has not started it
// by its deadline, hands it to the next at once; a beep is never played late.
//
// The first directory of the list whose file plays wins, then the copy built
// into the program; a file that is there but does not play is reported and
// passed over. Each sound is read and checked once, at its first play. What
// goes wrong is said on the trouble channel: each route's failure once by its
// kind until the route works again, and the user is told while no route but
// the bell is left, until the alarm it was for ends.
class DesktopSoundService : public core::SoundService {
public:
    using Bell = std::function<void()>;

    // One route, and how the reports name it.
    struct RouteEntry {
        std::string name;
        std::function<std::unique_ptr<SoundRoute>(SoundRoute::Listener)> make;
    };
    using RouteList = std::vector<RouteEntry>;
    // Where the service reads the time for the routes' deadlines.
    using Now = std::function<std::chrono::steady_clock::time_point()>;

    // `troubles` must outlive the service. The deadlines are watched on the
    // thread that makes the service, which must run an event loop.
    DesktopSoundService(QStringList searchDirectories, Bell bell, core::TroubleChannel& troubles,
                        RouteList routes = systemRoutes(), Now now = &std::chrono::steady_clock::now);
    ~DesktopSoundService() override;
    DesktopSoundService(const DesktopSoundService&) = delete;
    DesktopSoundService& operator=(const DesktopSoundService&) = delete;

    void playAsync(std::string_view soundName) override;
    void setArmed(bool armed) override;

    // Uploads to the sound server still going on: while nothing plays there
    // are none, and so no stream of this program is open.
    std::size_t openUploads() const;

    // Beside the executable first, so a build or an unpacked copy uses its
    // own sounds, then the installed data directory.
    static QStringList defaultSearchDirectories();
    static Bell systemBell();
    // The sound server's sample cache, then the sound card.
    static RouteList systemRoutes();
    static RouteList systemRoutes(const std::shared_ptr<PulseSession>& session);
    // Over a session of its own, or the one given, shared with the levels.
    static RouteEntry soundServerRoute();
    static RouteEntry soundServerRoute(std::shared_ptr<PulseSession> session);
    static RouteEntry soundCardRoute();

private:
    struct Sound {
        std::string cacheName;
        std::shared_ptr<const WaveSound> wave;
    };
    struct Route {
        std::string name;
        std::unique_ptr<SoundRoute> route;
    };
    // The newest beep on its way through the routes.
    struct InFlight {
        Beep beep;
        std::size_t routeIndex = 0; // the route that holds it now
        bool started = false;
        std::vector<std::string> failures; // each route's, for the user
    };

    const Sound* soundFor(std::string_view soundName);
    void playFrom(std::size_t routeIndex, Beep beep);
    void onStarted(std::size_t routeIndex, std::uint64_t beepNumber);
    void onFailed(std::size_t routeIndex, std::uint64_t beepNumber, const RouteFailure& failure);
    void onDeadline(std::size_t routeIndex, std::uint64_t beepNumber);
    void giveUp(std::size_t routeIndex, std::uint64_t beepNumber, const RouteFailure& failure);
    void watch(std::size_t routeIndex, const Beep& beep);
    void sayFailure(std::size_t routeIndex, const RouteFailure& failure);
    void noRouteLeft(std::uint64_t beepNumber, const std::vector<std::string>& failures);
    void ringBell();

    QStringList searchDirectories_;
    Bell bell_;
    core::TroubleChannel& troubles_;
    Now now_;
    std::map<std::string, Sound, std::less<>> sounds_;
    // Lives on the thread that watches the deadlines; queued calls to it are
    // dropped once the service is gone.
    std::unique_ptr<QObject> watcher_;

    // Shared with the routes' threads.
    mutable std::mutex mutex_;
    std::optional<InFlight> latest_;
    std::uint64_t beepsAsked_ = 0;
    bool armed_ = false;
    // The last beep asked for an alarm that has ended since: its failure,
    // found out late, tells the user nothing.
    std::uint64_t endedThrough_ = 0;

    // Last, so that they stop calling back before the rest goes.
    std::vector<Route> routes_;
};

} // namespace mezamerun::sound
