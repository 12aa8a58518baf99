#pragma once

#include "core/sound_service.h"
#include "core/user_notice.h"
#include "sound_route.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace mezamerun::sound {

class PulsePlayer;

// Plays <name>.wav so that it is heard whatever the night did to the sound:
// through the desktop's sound server, else straight to the sound card, else
// with the desktop's bell, each beep trying the routes in that order. A route
// that turns a beep down, or finds out within its first moments that it
// cannot play it, hands it to the next; a beep is never played late.
//
// The first directory of the list whose file plays wins, then the copy built
// into the program; a file that is there but does not play is reported and
// passed over. Each sound is read and checked once, at its first play. Each
// problem is reported once, and when no route but the bell is left, the user
// is told where they look.
class DesktopSoundService : public core::SoundService {
public:
    using Bell = std::function<void()>;
    // Takes one line of a report; may be called from any sound thread.
    using Report = std::function<void(const std::string& line)>;

    // One route, and how the report names it when the one before hands over.
    struct RouteEntry {
        std::string name;
        std::function<std::unique_ptr<SoundRoute>(SoundRoute::Failed)> make;
    };
    using RouteList = std::vector<RouteEntry>;
    // Where the service reads the time; tests move it by hand.
    using Now = std::function<std::chrono::steady_clock::time_point()>;

    explicit DesktopSoundService(QStringList searchDirectories = defaultSearchDirectories(), Bell bell = systemBell(),
                                 Report report = standardErrorReport(), core::UserNotice* notice = nullptr,
                                 RouteList routes = systemRoutes(), Now now = &std::chrono::steady_clock::now);
    ~DesktopSoundService() override;
    DesktopSoundService(const DesktopSoundService&) = delete;
    DesktopSoundService& operator=(const DesktopSoundService&) = delete;

    void playAsync(std::string_view soundName) override;

    // Uploads to the sound server still going on: while nothing plays there
    // are none, and so no stream of this program is open.
    std::size_t openUploads() const;

    // Beside the executable first, so a build or an unpacked copy uses its
    // own sounds, then the installed data directory.
    static QStringList defaultSearchDirectories();
    static Bell systemBell();
    static Report standardErrorReport();
    // The sound server's sample cache, then ALSA's default device.
    static RouteList systemRoutes();
    static RouteEntry soundServerRoute();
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

    const Sound* soundFor(std::string_view soundName);
    void playFrom(std::size_t routeIndex, const Beep& beep);
    void routeFailed(std::size_t routeIndex, std::uint64_t beepNumber, const std::string& reason);
    void reportFailure(std::size_t routeIndex, const std::string& reason);
    void reportOnce(const std::string& problem);
    void noRouteLeft();
    void ringBell();

    QStringList searchDirectories_;
    Bell bell_;
    Report report_;
    core::UserNotice* notice_;
    Now now_;
    std::map<std::string, Sound, std::less<>> sounds_;

    // Shared with the routes' threads.
    mutable std::mutex mutex_;
    std::set<std::string> reported_;
    std::optional<Beep> latest_;
    bool latestReachedBell_ = false;
    std::vector<std::string> latestFailures_; // each route's, for the user
    bool userTold_ = false;
    std::uint64_t beepsAsked_ = 0;

    // Last, so that they stop calling back before the rest goes.
    std::vector<Route> routes_;
};

} // namespace mezamerun::sound
