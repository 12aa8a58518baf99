#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace mezamerun::sound {

// The sample encodings a sound server takes as they are, all little-endian.
enum class SampleEncoding { Unsigned8, Signed16, Signed24, Signed32, Float32, ALaw, MuLaw };

struct WaveSound {
    SampleEncoding encoding = SampleEncoding::Signed16;
    std::uint32_t sampleRate = 0;
    std::uint16_t channels = 0;
    // Whole frames only, channels interleaved, as they stood in the file.
    std::vector<std::uint8_t> samples;

    std::size_t bytesPerFrame() const;
};

// What reading a WAV file came to: a sound, or why it cannot be played.
struct WaveDecoding {
    std::optional<WaveSound> sound;
    std::string problem;
};

// Beyond these a sound server would refuse the sound, or a desktop's mixer
// would have no speakers for it.
inline constexpr std::uint16_t kMaxWaveChannels = 8;
inline constexpr std::uint32_t kMaxWaveSampleRate = 384000;

// Reads the bytes of a RIFF/WAVE file. Only what can be handed to a sound
// server without converting it is accepted; anything else comes back as a
// problem in words.
WaveDecoding decodeWave(std::span<const std::uint8_t> bytes);

} // namespace mezamerun::sound
