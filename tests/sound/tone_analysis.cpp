#include "tone_analysis.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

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

std::vector<std::size_t> toneOnsets(std::span<const std::int16_t> samples, double frequencyHz, double sampleRate,
                                    double quietMs)
{
    const auto step = static_cast<std::size_t>(sampleRate * 0.005);
    const std::size_t window = 2 * step;
    std::vector<double> amplitudes;
    for (std::size_t start = 0; start + window <= samples.size(); start += step)
        amplitudes.push_back(toneAmplitude(samples.subspan(start, window), frequencyHz, sampleRate));
    const double loudest = amplitudes.empty() ? 0.0 : *std::max_element(amplitudes.begin(), amplitudes.end());
    const double threshold = std::max(loudest / 4, 500.0);

    const auto quietSteps = static_cast<std::size_t>(quietMs / 5);
    std::vector<std::size_t> onsets;
    std::optional<std::size_t> lastLoud;
    for (std::size_t i = 0; i < amplitudes.size(); ++i) {
        if (amplitudes[i] < threshold)
            continue;
        if (!lastLoud || i - *lastLoud > quietSteps)
            onsets.push_back(i * step);
        lastLoud = i;
    }
    return onsets;
}

double longestToneMs(std::span<const std::int16_t> samples, double frequencyHz, double sampleRate)
{
    const auto window = static_cast<std::size_t>(sampleRate / 100);
    int run = 0;
    int longest = 0;
    for (std::size_t at = 0; window > 0 && at + window <= samples.size(); at += window) {
        const bool sounding = toneAmplitude(samples.subspan(at, window), frequencyHz, sampleRate) > 500;
        run = sounding ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest * 10.0;
}

} // namespace mezamerun::sound::test
