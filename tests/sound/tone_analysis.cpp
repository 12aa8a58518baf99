#include "tone_analysis.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace mezamerun::sound::test {

// The Goertzel recurrence: one DFT bin, without a whole transform.
double toneAmplitude(std::span<const std::int16_t> samples, double frequencyHz, double sampleRate)
{
    const std::size_t n = samples.size();
    if (n < 2)
        return 0.0;
    const double coefficient = 2 * std::cos(2 * std::numbers::pi * frequencyHz / sampleRate);
    double previous = 0.0;
    double beforePrevious = 0.0;
    double windowSum = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double hann =
            0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(n - 1));
        windowSum += hann;
        const double current = hann * samples[i] + coefficient * previous - beforePrevious;
        beforePrevious = previous;
        previous = current;
    }
    const double power = previous * previous + beforePrevious * beforePrevious - coefficient * previous * beforePrevious;
    return 2 * std::sqrt(std::max(power, 0.0)) / windowSum;
}

double rms(std::span<const std::int16_t> samples)
{
    if (samples.empty())
        return 0.0;
    double sum = 0.0;
    for (const std::int16_t sample : samples)
        sum += static_cast<double>(sample) * sample;
    return std::sqrt(sum / static_cast<double>(samples.size()));
}

} // namespace mezamerun::sound::test
