#include "sound_source.h"

#include "sound_name.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <span>
#include <utility>

namespace mezamerun::sound {
namespace {

// Far above any sound that fits a server's sample cache: a larger file is
// not read into memory only to be refused.
constexpr qint64 kMaxFileBytes = 64LL * 1024 * 1024;

QString fileNameOf(std::string_view soundName)
{
    return QString::fromUtf8(soundName.data(), static_cast<qsizetype>(soundName.size())) + QStringLiteral(".wav");
}

// Where <name>.wav may lie, in the order it is looked for.
QStringList candidatesFor(std::string_view soundName, const QStringList& directories)
{
    const QString fileName = fileNameOf(soundName);
    QStringList candidates;
    for (const QString& directory : directories) {
        if (!directory.isEmpty())
            candidates << QDir(directory).filePath(fileName);
    }
    return candidates;
}

struct Reading {
    std::shared_ptr<const WaveSound> sound;
    std::string problem;
};

Reading readSound(const QString& path, std::size_t maxSoundBytes)
{
    QFile file(path);
    if (file.size() > kMaxFileBytes)
        return {nullptr, "file too large: " + std::to_string(file.size()) + " bytes"};
    if (!file.open(QIODevice::ReadOnly))
        return {nullptr, "cannot be read: " + file.errorString().toStdString()};
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return {nullptr, "cannot be read: " + file.errorString().toStdString()};

    WaveDecoding decoded = decodeWave(std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                                static_cast<std::size_t>(bytes.size())));
    if (!decoded.sound)
        return {nullptr, decoded.problem};
    const std::size_t soundBytes = decoded.sound->samples.size();
    if (soundBytes > maxSoundBytes) {
        return {nullptr, "too long for the sound server's sample cache: " + std::to_string(soundBytes) +
                             " bytes of sound, at most " + std::to_string(maxSoundBytes)};
    }
    return {std::make_shared<const WaveSound>(std::move(*decoded.sound)), {}};
}

// Only the alarm's beep is built in.
std::string describe(const QString& source)
{
    return source.startsWith(kBuiltInSoundDirectory + QLatin1Char('/')) ? "the built-in beep" : source.toStdString();
}

} // namespace

QString findSoundFile(std::string_view soundName, const QStringList& directories)
{
    if (!isBareSoundName(soundName))
        return {};
    for (const QString& candidate : candidatesFor(soundName, directories)) {
        if (QFileInfo(candidate).isFile())
            return candidate;
    }
    return {};
}

ResolvedSound resolveSound(std::string_view soundName, const QStringList& directories, std::size_t maxSoundBytes)
{
    ResolvedSound resolved;
    if (!isBareSoundName(soundName))
        return resolved;

    std::vector<std::pair<QString, std::string>> unplayable;
    const QStringList candidates = candidatesFor(soundName, directories)
                                   << kBuiltInSoundDirectory + QLatin1Char('/') + fileNameOf(soundName);
    for (const QString& candidate : candidates) {
        // A file that is not there is no problem: most directories hold none.
        if (!QFileInfo(candidate).isFile())
            continue;
        Reading reading = readSound(candidate, maxSoundBytes);
        if (reading.sound) {
            resolved.sound = std::move(reading.sound);
            resolved.source = candidate;
            break;
        }
        unplayable.emplace_back(candidate, std::move(reading.problem));
    }

    const std::string instead =
        resolved.sound ? "playing " + describe(resolved.source) + " instead" : "ringing the desktop bell instead";
    for (const auto& [path, why] : unplayable)
        resolved.problems.push_back(path.toStdString() + " cannot be played (" + why + "); " + instead);
    if (!resolved.sound && unplayable.empty()) {
        resolved.problems.push_back("no sound file " + fileNameOf(soundName).toStdString() + " in " +
                                    directories.join(QStringLiteral(", ")).toStdString() + "; " + instead);
    }
    return resolved;
}

} // namespace mezamerun::sound
