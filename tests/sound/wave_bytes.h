#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace mezamerun::sound::test {

using Bytes = std::vector<std::uint8_t>;

// Pieces of a WAV file, put together by the tests byte by byte, so that each
// can be made wrong in just the way a case needs.
struct Chunk {
    std::string id;
    Bytes body;
    // The size written in the chunk's header, when it is to lie about the body.
    std::optional<std::uint32_t> declaredSize = std::nullopt;
};

inline void appendLittleEndian(Bytes& bytes, std::uint32_t value, int count)
{
    for (int i = 0; i < count; ++i)
        bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// A RIFF file of the given form and chunks, each odd-sized chunk followed by
// its pad byte unless it is the last.
inline Bytes riffFile(const std::vector<Chunk>& chunks, const std::string& form = "WAVE")
{
    Bytes body(form.begin(), form.end());
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        const Chunk& chunk = chunks[i];
        body.insert(body.end(), chunk.id.begin(), chunk.id.end());
        appendLittleEndian(body, chunk.declaredSize.value_or(static_cast<std::uint32_t>(chunk.body.size())), 4);
        body.insert(body.end(), chunk.body.begin(), chunk.body.end());
        if (chunk.body.size() % 2 == 1 && i + 1 < chunks.size())
            body.push_back(0);
    }
    Bytes file{'R', 'I', 'F', 'F'};
    appendLittleEndian(file, static_cast<std::uint32_t>(body.size()), 4);
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

struct Format {
    std::uint16_t tag = 1;
    std::uint16_t channels = 1;
    std::uint32_t sampleRate = 44100;
    std::uint16_t bits = 16;
    std::optional<std::uint16_t> blockAlign = std::nullopt;
};

// The 16 bytes every fmt chunk starts with.
inline Bytes formatBody(const Format& format)
{
    const std::uint16_t blockAlign = format.blockAlign.value_or(
        static_cast<std::uint16_t>(format.channels * ((format.bits + 7) / 8)));
    Bytes body;
    appendLittleEndian(body, format.tag, 2);
    appendLittleEndian(body, format.channels, 2);
    appendLittleEndian(body, format.sampleRate, 4);
    appendLittleEndian(body, format.sampleRate * blockAlign, 4);
    appendLittleEndian(body, blockAlign, 2);
    appendLittleEndian(body, format.bits, 2);
    return body;
}

// WAVE_FORMAT_EXTENSIBLE around a subformat code, with the GUID tail every
// registered subformat shares unless told otherwise.
inline Bytes extensibleFormatBody(Format format, std::uint16_t subformat, bool registeredGuid = true)
{
    format.tag = 0xFFFE;
    Bytes body = formatBody(format);
    appendLittleEndian(body, 22, 2);          // size of what follows
    appendLittleEndian(body, format.bits, 2); // valid bits
    appendLittleEndian(body, 0, 4);           // speaker positions
    appendLittleEndian(body, subformat, 2);
    const Bytes tail{0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    body.insert(body.end(), tail.begin(), tail.end());
    if (!registeredGuid)
        body.back() ^= 0xFF;
    return body;
}

// Counting bytes, so that what comes out can be told from what went in.
inline Bytes countingBytes(std::size_t count)
{
    Bytes bytes(count);
    for (std::size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 7 + 1);
    return bytes;
}

inline Bytes plainWave(const Format& format, std::size_t dataBytes)
{
    return riffFile({{"fmt ", formatBody(format)}, {"data", countingBytes(dataBytes)}});
}

} // namespace mezamerun::sound::test
