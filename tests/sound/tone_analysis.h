#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace mezamerun::sound::test {

// The amplitude (in sample units) of one frequency in a stretch of samples,
// measured with a Hann window so that a neighbouring tone or an edge of the
// stretch hardly leaks into it.
double toneAmplitude(std::span<const std::int16_t> samples, double frequencyHz, double sampleRate);

// Root mean square, in sample units.
double rms(std::span<const std::int16_t> samples);

} // namespace mezamerun::sound::test
