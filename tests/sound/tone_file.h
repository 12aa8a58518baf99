#pragma once

#include <filesystem>
#include <vector>

namespace mezamerun::sound::test {

// One stretch of a test sound: a sine of the given frequency, or silence at 0 Hz.
struct ToneSpan {
    double frequencyHz;
    double seconds;
};

// Writes a PCM 16-bit mono 44100 Hz WAV file made of the spans in order, at
// half of full scale. Returns false when the file cannot be written.
bool writeToneWav(const std::filesystem::path& path, const std::vector<ToneSpan>& spans);

} // namespace mezamerun::sound::test
