#pragma once

#include "wave_bytes.h"

#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace mezamerun::sound::test {

// A Beep1.wav that a user might leave beside the program, and why it does
// not play; no bytes means no file at all, which is nothing to report.
struct DamagedSound {
    const char* name;
    std::optional<Bytes> bytes;
    std::string reason;
};

// The same bytes on every run, so that what the reader makes of them is known.
inline Bytes noise(std::size_t count)
{
    std::mt19937 generator;
    Bytes bytes(count);
    for (auto& byte : bytes)
        byte = static_cast<std::uint8_t>(generator());
    return bytes;
}

inline Bytes afterRiffHeader(const Bytes& rest)
{
    Bytes bytes{'R', 'I', 'F', 'F'};
    appendLittleEndian(bytes, static_cast<std::uint32_t>(rest.size() + 4), 4);
    bytes.insert(bytes.end(), {'W', 'A', 'V', 'E'});
    bytes.insert(bytes.end(), rest.begin(), rest.end());
    return bytes;
}

inline std::vector<DamagedSound> damagedSounds()
{
    const Bytes mp3Frames{'I', 'D', '3', 4, 0, 0, 0, 0, 0, 0, 0xFF, 0xFB, 0x90, 0x64, 0, 0, 0, 0};
    return {
        {"missing", std::nullopt, ""},
        {"empty", Bytes{}, "empty file"},
        {"truncated", riffFile({{"fmt ", formatBody({})}, {"data", Bytes(1000), 66150}}),
         "data chunk truncated: holds 1000 of 66150 bytes"},
        {"corrupt_after_the_header", afterRiffHeader(noise(4000)), "no fmt chunk"},
        {"garbage", noise(2000), "not a RIFF/WAVE file"},
        {"not_a_wav_file", mp3Frames, "not a RIFF/WAVE file"},
        {"another_encoding", riffFile({{"fmt ", formatBody({0x55, 1, 44100, 0, 1})}, {"data", noise(500)}}),
         "unsupported encoding 0x55"},
    };
}

inline bool writeBytes(const std::filesystem::path& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out.flush());
}

} // namespace mezamerun::sound::test
