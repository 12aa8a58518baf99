#include "pulse_sound_service.h"

#include "sound_name.h"
#include "sound_source.h"

#include <QApplication>
#include <QMetaObject>
#include <QThread>

#include <cstdio>
#include <utility>

namespace mezamerun::sound {

PulseSoundService::PulseSoundService(QStringList searchDirectories, Bell bell, Report report)
    : searchDirectories_(std::move(searchDirectories)),
      bell_(std::move(bell)),
      report_(std::move(report)),
      player_([this](const std::string& reason) { playFailed(reason); })
{
}

PulseSoundService::~PulseSoundService() = default;

QStringList PulseSoundService::defaultSearchDirectories()
{
    QStringList directories;
    // Asked before the application object exists, Qt only warns and answers nothing.
    if (QCoreApplication::instance())
        directories << QCoreApplication::applicationDirPath();
    directories << QString::fromUtf8(MEZAMERUN_DATA_DIR);
    return directories;
}

PulseSoundService::Bell PulseSoundService::systemBell()
{
    return [] {
        // The bell belongs to the desktop session, which a program without a
        // GUI application object does not have.
        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            QApplication::beep();
    };
}

PulseSoundService::Report PulseSoundService::standardErrorReport()
{
    return [](const std::string& line) { std::fprintf(stderr, "mezamerun: %s\n", line.c_str()); };
}

QString PulseSoundService::findSoundFile(std::string_view soundName) const
{
    return sound::findSoundFile(soundName, searchDirectories_);
}

std::size_t PulseSoundService::openUploads() const
{
    return player_.openUploads();
}

void PulseSoundService::playAsync(std::string_view soundName)
{
    if (!isBareSoundName(soundName))
        return;
    const Sound* sound = soundFor(soundName);
    if (!sound) {
        ringBell();
        return;
    }
    player_.play(sound->cacheName, sound->wave);
}

// Read and checked at the first play, which is the start button's test beep,
// long before the alarm relies on the sound. A name with nothing to play is
// looked for again next time, so that a file put in place later is found.
const PulseSoundService::Sound* PulseSoundService::soundFor(std::string_view soundName)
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

void PulseSoundService::playFailed(const std::string& reason)
{
    reportOnce(reason + "; ringing the desktop bell instead");
    ringBell();
}

void PulseSoundService::reportOnce(const std::string& problem)
{
    const std::lock_guard lock(reportedMutex_);
    if (reported_.insert(problem).second)
        report_(problem);
}

// The bell is the desktop's, and rings from the thread that runs it.
void PulseSoundService::ringBell()
{
    QCoreApplication* application = QCoreApplication::instance();
    if (!application || QThread::currentThread() == application->thread()) {
        bell_();
        return;
    }
    QMetaObject::invokeMethod(application, [bell = bell_] { bell(); }, Qt::QueuedConnection);
}

} // namespace mezamerun::sound
