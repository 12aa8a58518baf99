#pragma once

#include "on_private_server.h"
#include "private_sound_server.h"

#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <ostream>
#include <vector>

namespace mezamerun::sound::test {

// A sink of the private server as pactl shows it: its mute and each
// channel's volume.
struct SinkLevel {
    bool muted = false;
    std::vector<std::uint32_t> channels;

    bool operator==(const SinkLevel&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const SinkLevel& level)
{
    out << (level.muted ? "muted" : "unmuted");
    for (const std::uint32_t channel : level.channels)
        out << " " << channel;
    return out;
}

inline std::ostream& operator<<(std::ostream& out, const std::optional<SinkLevel>& level)
{
    return level ? out << *level : out << "not there";
}

inline std::optional<SinkLevel> sinkLevel(const QString& sink = QStringLiteral("@DEFAULT_SINK@"))
{
    const auto mute = server->pactl({QStringLiteral("get-sink-mute"), sink});
    const auto volume = server->pactl({QStringLiteral("get-sink-volume"), sink});
    if (!mute || !volume)
        return std::nullopt;
    SinkLevel level{mute->contains(QStringLiteral("yes")), {}};
    // "Volume: front-left: 3277 /   5% / -78.06 dB,   front-right: ..."
    static const QRegularExpression channel(QStringLiteral(R"(:\s*(\d+)\s*/)"));
    for (auto match = channel.globalMatch(volume->section(QLatin1Char('\n'), 0, 0)); match.hasNext();)
        level.channels.push_back(match.next().captured(1).toUInt());
    return level;
}

inline bool setSinkLevel(const QString& sink, const SinkLevel& level)
{
    QStringList volume{QStringLiteral("set-sink-volume"), sink};
    for (const std::uint32_t channel : level.channels)
        volume << QString::number(channel);
    return server->pactl({QStringLiteral("set-sink-mute"), sink, level.muted ? QStringLiteral("1") : QStringLiteral("0")})
           && server->pactl(volume);
}

} // namespace mezamerun::sound::test
