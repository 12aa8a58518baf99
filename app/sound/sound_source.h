#pragma once

#include "wave_file.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace mezamerun::sound {

// Where the program's own copies of its sounds are built in, looked at after
// every directory, so that a missing or damaged file still leaves a sound.
inline const QString kBuiltInSoundDirectory = QStringLiteral(":/sounds");

// What a sound name came to: the sound to play and where it was read from, or
// nothing; and a line for each file that was there but could not be played,
// saying what is played instead.
struct ResolvedSound {
    std::shared_ptr<const WaveSound> sound;
    QString source;
    std::vector<std::string> problems;
};

// The file <name>.wav in the first of the directories that holds it, or
// empty when the name is refused or no directory holds it.
QString findSoundFile(std::string_view soundName, const QStringList& directories);

// Reads and decodes <name>.wav from each directory in turn, then the built-in
// copy, and takes the first that plays. A sound of more than maxSoundBytes
// counts as one that does not play.
ResolvedSound resolveSound(std::string_view soundName, const QStringList& directories, std::size_t maxSoundBytes);

} // namespace mezamerun::sound
