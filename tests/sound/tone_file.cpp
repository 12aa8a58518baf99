#include "tone_file.h"

#include <cmath>
#include <cstdint>
#include <fstream>
#include <numbers>

namespace mezamerun::sound::test {
namespace {

constexpr std::uint32_t kRate = 44100;

void putLittleEndian(std::ofstream& out, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i) {
        out.put(static_cast<char>(value & 0xFFu));
        value >>= 8;
    }
}

} // namespace

bool writeToneWav(const std::filesystem::path& path, const std::vector<ToneSpan>& spans)
{
    std::vector<std::int16_t> samples;
    for (const ToneSpan& span : spans) {
        const auto count = static_cast<std::size_t>(std::lround(span.seconds * kRate));
        for (std::size_t i = 0; i < count; ++i) {
            const double t = static_cast<double>(i) / kRate;
            const double value = span.frequencyHz > 0 ? 0.5 * std::sin(2 * std::numbers::pi * span.frequencyHz * t) : 0.0;
            samples.push_back(static_cast<std::int16_t>(std::lround(value * 32767)));
        }
    }

    std::ofstream out(path, std::ios::binary);
    const auto dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
    out.write("RIFF", 4);
    putLittleEndian(out, 36 + dataBytes, 4);
    out.write("WAVEfmt ", 8);
    putLittleEndian(out, 16, 4); // size of the format chunk
    putLittleEndian(out, 1, 2);  // PCM
    putLittleEndian(out, 1, 2);  // mono
    putLittleEndian(out, kRate, 4);
    putLittleEndian(out, kRate * 2, 4); // bytes a second
    putLittleEndian(out, 2, 2);         // bytes a frame
    putLittleEndian(out, 16, 2);        // bits a sample
    out.write("data", 4);
    putLittleEndian(out, dataBytes, 4);
    for (const std::int16_t sample : samples)
        putLittleEndian(out, static_cast<std::uint16_t>(sample), 2);
    return static_cast<bool>(out.flush());
}

} // namespace mezamerun::sound::test
