#include "wave_file.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string_view>

namespace mezamerun::sound {
namespace {

constexpr std::uint16_t kPcm = 0x0001;
constexpr std::uint16_t kFloat = 0x0003;
constexpr std::uint16_t kALaw = 0x0006;
constexpr std::uint16_t kMuLaw = 0x0007;
constexpr std::uint16_t kExtensible = 0xFFFE;

constexpr std::size_t kChunkHeaderSize = 8;
constexpr std::size_t kPlainFormatSize = 16;
constexpr std::size_t kExtensibleFormatSize = 40;
constexpr std::size_t kSubformatOffset = 24;

// Every registered subformat GUID ends the same way after its two-byte code.
constexpr std::array<std::uint8_t, 14> kSubformatTail = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                                         0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

std::uint16_t read16(std::span<const std::uint8_t> bytes, std::size_t at)
{
    return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

std::uint32_t read32(std::span<const std::uint8_t> bytes, std::size_t at)
{
    return static_cast<std::uint32_t>(read16(bytes, at)) | static_cast<std::uint32_t>(read16(bytes, at + 2)) << 16;
}

bool hasId(std::span<const std::uint8_t> bytes, std::size_t at, std::string_view id)
{
    return std::equal(id.begin(), id.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at),
                      [](char expected, std::uint8_t actual) { return static_cast<std::uint8_t>(expected) == actual; });
}

std::string hex(unsigned value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", value);
    return text;
}

WaveDecoding refused(std::string problem)
{
    return {std::nullopt, std::move(problem)};
}

struct Chunks {
    std::span<const std::uint8_t> format;
    std::span<const std::uint8_t> data;
    bool hasFormat = false;
    bool hasData = false;
    std::string problem;
};

// Walks the chunks after the RIFF header. A chunk of odd size is followed by
// a pad byte, which the last chunk of a file may lack.
Chunks findChunks(std::span<const std::uint8_t> bytes)
{
    Chunks chunks;
    std::size_t at = 12;
    while (at + kChunkHeaderSize <= bytes.size() && !(chunks.hasFormat && chunks.hasData)) {
        const std::size_t declared = read32(bytes, at + 4);
        const std::size_t body = at + kChunkHeaderSize;
        const std::size_t held = std::min(declared, bytes.size() - body);
        const bool isFormat = hasId(bytes, at, "fmt ");
        const bool isData = hasId(bytes, at, "data");
        if (held < declared) {
            if (isFormat || isData) {
                chunks.problem = std::string(isFormat ? "fmt" : "data") + " chunk truncated: holds " +
                                 std::to_string(held) + " of " + std::to_string(declared) + " bytes";
            }
            // Anything else cut short is trailing matter past the sound.
            break;
        }
        if (isFormat && !chunks.hasFormat) {
            chunks.format = bytes.subspan(body, declared);
            chunks.hasFormat = true;
        } else if (isData && !chunks.hasData) {
            chunks.data = bytes.subspan(body, declared);
            chunks.hasData = true;
        }
        at = body + declared + (declared & 1);
    }
    return chunks;
}

struct Encoding {
    std::optional<SampleEncoding> encoding;
    std::string problem;
};

Encoding encodingOf(std::uint16_t tag, std::uint16_t bits)
{
    const std::string size = std::to_string(bits) + " bits";
    switch (tag) {
    case kPcm:
        switch (bits) {
        case 8: return {SampleEncoding::Unsigned8, {}};
        case 16: return {SampleEncoding::Signed16, {}};
        case 24: return {SampleEncoding::Signed24, {}};
        case 32: return {SampleEncoding::Signed32, {}};
        default: return {std::nullopt, "unsupported PCM sample size: " + size};
        }
    case kFloat:
        if (bits == 32)
            return {SampleEncoding::Float32, {}};
        return {std::nullopt, "unsupported float sample size: " + size};
    case kALaw:
    case kMuLaw:
        if (bits == 8)
            return {tag == kALaw ? SampleEncoding::ALaw : SampleEncoding::MuLaw, {}};
        return {std::nullopt, std::string("unsupported ") + (tag == kALaw ? "A-law" : "mu-law") + " sample size: " + size};
    default: return {std::nullopt, "unsupported encoding " + hex(tag)};
    }
}

// The encoding an extensible format stands for, when it is one of those it may carry.
std::optional<std::uint16_t> extensibleSubformat(std::span<const std::uint8_t> format, std::string& problem)
{
    if (format.size() < kExtensibleFormatSize) {
        problem = "extensible fmt chunk too short: " + std::to_string(format.size()) + " bytes";
        return std::nullopt;
    }
    const auto tail = format.subspan(kSubformatOffset + 2, kSubformatTail.size());
    const std::uint16_t code = read16(format, kSubformatOffset);
    if (!std::equal(tail.begin(), tail.end(), kSubformatTail.begin()) || (code != kPcm && code != kFloat)) {
        problem = "unsupported extensible subformat " + hex(code);
        return std::nullopt;
    }
    return code;
}

} // namespace

std::size_t WaveSound::bytesPerFrame() const
{
    switch (encoding) {
    case SampleEncoding::Signed16: return 2u * channels;
    case SampleEncoding::Signed24: return 3u * channels;
    case SampleEncoding::Signed32:
    case SampleEncoding::Float32: return 4u * channels;
    case SampleEncoding::Unsigned8:
    case SampleEncoding::ALaw:
    case SampleEncoding::MuLaw: break;
    }
    return channels;
}

WaveDecoding decodeWave(std::span<const std::uint8_t> bytes)
{
    if (bytes.empty())
        return refused("empty file");
    if (bytes.size() < 12 || !hasId(bytes, 0, "RIFF") || !hasId(bytes, 8, "WAVE"))
        return refused("not a RIFF/WAVE file");

    const Chunks chunks = findChunks(bytes);
    if (!chunks.problem.empty())
        return refused(chunks.problem);
    if (!chunks.hasFormat)
        return refused("no fmt chunk");
    const auto format = chunks.format;
    if (format.size() < kPlainFormatSize)
        return refused("fmt chunk too short: " + std::to_string(format.size()) + " bytes");

    std::uint16_t tag = read16(format, 0);
    const std::uint16_t channels = read16(format, 2);
    const std::uint32_t sampleRate = read32(format, 4);
    const std::uint16_t blockAlign = read16(format, 12);
    const std::uint16_t bits = read16(format, 14);
    if (tag == kExtensible) {
        std::string problem;
        const auto subformat = extensibleSubformat(format, problem);
        if (!subformat)
            return refused(problem);
        tag = *subformat;
    }
    const Encoding encoding = encodingOf(tag, bits);
    if (!encoding.encoding)
        return refused(encoding.problem);
    if (channels == 0 || channels > kMaxWaveChannels)
        return refused("unsupported channel count: " + std::to_string(channels));
    if (sampleRate == 0 || sampleRate > kMaxWaveSampleRate)
        return refused("unsupported sample rate: " + std::to_string(sampleRate) + " Hz");

    WaveSound sound;
    sound.encoding = *encoding.encoding;
    sound.sampleRate = sampleRate;
    sound.channels = channels;
    const std::size_t frameSize = sound.bytesPerFrame();
    if (blockAlign != frameSize) {
        return refused("block size " + std::to_string(blockAlign) + " does not fit " + std::to_string(channels) +
                       " channels of " + std::to_string(bits) + " bits");
    }
    if (!chunks.hasData)
        return refused("no data chunk");
    // A partial frame at the end cannot be played and is left out.
    const std::size_t frames = chunks.data.size() / frameSize;
    if (frames == 0)
        return refused("no sound data");
    const auto samples = chunks.data.first(frames * frameSize);
    sound.samples.assign(samples.begin(), samples.end());
    return {std::move(sound), {}};
}

} // namespace mezamerun::sound
