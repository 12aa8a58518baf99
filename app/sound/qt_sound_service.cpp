#include "qt_sound_service.h"

#include "sound_name.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QSoundEffect>
#include <QUrl>

#include <utility>

namespace mezamerun::sound {

QtSoundService::QtSoundService(QStringList searchDirectories, Bell bell)
    : searchDirectories_(std::move(searchDirectories)), bell_(std::move(bell))
{
}

QtSoundService::~QtSoundService() = default;

QStringList QtSoundService::defaultSearchDirectories()
{
    QStringList directories;
    // Asked before the application object exists, Qt only warns and answers nothing.
    if (QCoreApplication::instance())
        directories << QCoreApplication::applicationDirPath();
    directories << QString::fromUtf8(MEZAMERUN_DATA_DIR);
    return directories;
}

QtSoundService::Bell QtSoundService::systemBell()
{
    return [] {
        // The bell belongs to the desktop session, which a program without a
        // GUI application object does not have.
        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            QApplication::beep();
    };
}

QString QtSoundService::findSoundFile(std::string_view soundName) const
{
    if (!isBareSoundName(soundName))
        return {};
    const QString fileName = QString::fromUtf8(soundName.data(), static_cast<qsizetype>(soundName.size()))
                             + QStringLiteral(".wav");
    for (const QString& directory : searchDirectories_) {
        if (directory.isEmpty())
            continue;
        const QString path = QDir(directory).filePath(fileName);
        if (QFileInfo(path).isFile())
            return path;
    }
    return {};
}

QSoundEffect* QtSoundService::effectFor(std::string_view soundName)
{
    if (const auto found = effects_.find(soundName); found != effects_.end())
        return found->second.get();
    // A missing file is looked for again next time rather than remembered, so
    // a sound put in place while the program runs is picked up.
    const QString path = findSoundFile(soundName);
    if (path.isEmpty())
        return nullptr;
    auto effect = std::make_unique<QSoundEffect>();
    effect->setSource(QUrl::fromLocalFile(path));
    return effects_.emplace(std::string(soundName), std::move(effect)).first->second.get();
}

void QtSoundService::playAsync(std::string_view soundName)
{
    if (!isBareSoundName(soundName))
        return;
    QSoundEffect* effect = effectFor(soundName);
    if (!effect) {
        bell_();
        return;
    }
    // One sound at a time, and a new play starts from the beginning: whatever
    // still plays is stopped first, since play() alone would restart the same
    // sound but let another one play on.
    if (lastPlayed_ && lastPlayed_->isPlaying())
        lastPlayed_->stop();
    lastPlayed_ = effect;
    effect->play();
}

} // namespace mezamerun::sound
