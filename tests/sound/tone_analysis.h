#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace mezamerun::sound::test {

// The amplitude (in sample units) of one frequency in a stretch of samples,
// measured with a Hann window so that a neighbouring tone or an edge of the
// stretch hardly leaks into it.
double toneAmplitude(std::span<const std::int16_t> samples, double frequencyHz, double sampleRate);

// Root mean square, in sample units.
double rms(std::span<const std::int16_t> samples);

// Where a tone starts to sound after a quiet spell of at least quietMs: the
// sample at which each such stretch begins, to within 10 ms. The tone sounds
// where it is at least a quarter as loud as at its loudest, and 500 sample
// units at the least, so that a recording without it has no onsets.
std::vector<std::size_t> toneOnsets(std::span<const std::int16_t> samples, double frequencyHz, double sampleRate,
                                    double quietMs = 250);

// The longest stretch, in milliseconds, in which the tone sounds without a
// break (at least 500 sample units, in 10 ms windows): one beep is its own
// length, beeps that pile up sound as one long one.
double longestToneMs(std::span<const std::int16_t> samples, double frequencyHz, double sampleRate);

} // namespace mezamerun::sound::test
