#include "tone_analysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace mezamerun::sound::test {
namespace {

constexpr double kRate = 22050;

// Appends a stretch of a sine at the given amplitude; 0 Hz appends silence.
void appendTone(std::vector<std::int16_t>& samples, double frequencyHz, double seconds, double amplitude = 1000)
{
    const auto count = static_cast<std::size_t>(seconds * kRate);
    for (std::size_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double value = amplitude * std::sin(2 * std::numbers::pi * frequencyHz * t);
        samples.push_back(static_cast<std::int16_t>(std::lround(value)));
    }
}

TEST(ToneAnalysis, MeasuresTheAmplitudeOfOneFrequency)
{
    std::vector<std::int16_t> samples;
    appendTone(samples, 2000, 0.1);
    EXPECT_NEAR(toneAmplitude(samples, 2000, kRate), 1000, 20);
    EXPECT_LT(toneAmplitude(samples, 1500, kRate), 5);
    EXPECT_LT(toneAmplitude(samples, 3000, kRate), 5);
    EXPECT_NEAR(rms(samples), 1000 / std::numbers::sqrt2, 5);
}

TEST(ToneAnalysis, FindsWhereEachBeepStartsAndTakesItsShortGapsForPartOfIt)
{
    // Two beeps of two pulses each, 80 ms apart inside a beep; 3000 Hz between them is not the tone.
    std::vector<std::int16_t> samples;
    appendTone(samples, 0, 0.3);
    appendTone(samples, 2000, 0.08);
    appendTone(samples, 0, 0.06);
    appendTone(samples, 2000, 0.08);
    appendTone(samples, 3000, 0.5, 5000);
    appendTone(samples, 2000, 0.08, 700);
    appendTone(samples, 0, 0.2);

    const std::vector<std::size_t> onsets = toneOnsets(samples, 2000, kRate);
    ASSERT_EQ(onsets.size(), 2u);
    EXPECT_NEAR(static_cast<double>(onsets[0]) / kRate, 0.3, 0.01);
    EXPECT_NEAR(static_cast<double>(onsets[1]) / kRate, 1.02, 0.01);
}

TEST(ToneAnalysis, FindsNoOnsetInARecordingWithoutTheTone)
{
    std::vector<std::int16_t> samples;
    appendTone(samples, 0, 0.2);
    appendTone(samples, 1000, 0.3, 8000);
    appendTone(samples, 2000, 0.3, 100);
    EXPECT_TRUE(toneOnsets(samples, 2000, kRate).empty());
}

} // namespace
} // namespace mezamerun::sound::test
