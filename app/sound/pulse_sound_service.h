#pragma once

#include "core/sound_service.h"
#include "pulse_player.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

namespace mezamerun::sound {

// Plays <name>.wav as the desktop plays its event sounds: from the sound
// server's sample cache. The first directory of the list whose file plays
// wins, then the copy built into the program; a file that is there but does
// not play is reported and passed over. Each sound is read and checked once,
// at its first play. Without a sound server, or with no sound at all for the
// name, the desktop's bell rings instead. Each problem is reported once.
class PulseSoundService : public core::SoundService {
public:
    using Bell = std::function<void()>;
    // Takes one line of a report; may be called from the sound thread.
    using Report = std::function<void(const std::string& line)>;

    explicit PulseSoundService(QStringList searchDirectories = defaultSearchDirectories(), Bell bell = systemBell(),
                               Report report = standardErrorReport());
    ~PulseSoundService() override;
    PulseSoundService(const PulseSoundService&) = delete;
    PulseSoundService& operator=(const PulseSoundService&) = delete;

    void playAsync(std::string_view soundName) override;

    // The file of the directories that playAsync would try first, or empty
    // when the name is refused or no directory holds it.
    QString findSoundFile(std::string_view soundName) const;

    // Uploads to the sound server still going on: while nothing plays there
    // are none, and so no stream of this program is open.
    std::size_t openUploads() const;

    // Beside the executable first, so a build or an unpacked copy uses its
    // own sounds, then the installed data directory.
    static QStringList defaultSearchDirectories();
    static Bell systemBell();
    static Report standardErrorReport();

private:
    struct Sound {
        std::string cacheName;
        std::shared_ptr<const WaveSound> wave;
    };

    const Sound* soundFor(std::string_view soundName);
    void playFailed(const std::string& reason);
    void reportOnce(const std::string& problem);
    void ringBell();

    QStringList searchDirectories_;
    Bell bell_;
    Report report_;
    std::mutex reportedMutex_;
    std::set<std::string> reported_;
    std::map<std::string, Sound, std::less<>> sounds_;
    // Last, so that it stops calling back before the rest goes.
    PulsePlayer player_;
};

} // namespace mezamerun::sound
