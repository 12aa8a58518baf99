#pragma once

#include "core/sound_service.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

class QSoundEffect;

namespace mezamerun::sound {

// Plays <name>.wav through Qt's sound effects. The first directory of the
// list that holds the file wins; a sound with no file rings the desktop's
// bell instead. Each sound is loaded once and kept, since the alarm plays the
// same one every second. Without a sound device or server it stays silent.
class QtSoundService : public core::SoundService {
public:
    using Bell = std::function<void()>;

    explicit QtSoundService(QStringList searchDirectories = defaultSearchDirectories(), Bell bell = systemBell());
    ~QtSoundService() override;
    QtSoundService(const QtSoundService&) = delete;
    QtSoundService& operator=(const QtSoundService&) = delete;

    void playAsync(std::string_view soundName) override;

    // The file that playAsync would play, or empty when the name is refused
    // or no directory holds it.
    QString findSoundFile(std::string_view soundName) const;

    // Beside the executable first, so a build or an unpacked copy uses its
    // own sounds, then the installed data directory.
    static QStringList defaultSearchDirectories();
    static Bell systemBell();

private:
    QSoundEffect* effectFor(std::string_view soundName);

    QStringList searchDirectories_;
    Bell bell_;
    std::map<std::string, std::unique_ptr<QSoundEffect>, std::less<>> effects_;
    QSoundEffect* lastPlayed_ = nullptr;
};

} // namespace mezamerun::sound
