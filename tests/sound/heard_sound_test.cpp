#include "core/alarm_tick.h"
#include "core/alarm_time_setting.h"
#include "core/clock_readings.h"
#include "core/run_control.h"
#include "event_loop.h"
#include "private_sound_server.h"
#include "sound/qt_sound_service.h"
#include "tone_analysis.h"
#include "tone_file.h"

#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <span>
#include <vector>

namespace mezamerun::sound {
namespace {

using core::test::at;
using test::MonitorRecording;
using test::PrivateSoundServer;
using test::runEventLoopFor;
using test::toneAmplitude;

constexpr double kRate = MonitorRecording::kSampleRate;

PrivateSoundServer* server = nullptr;

std::size_t samplesIn(int milliseconds)
{
    return static_cast<std::size_t>(milliseconds) * MonitorRecording::kSampleRate / 1000;
}

// Each test reads what was recorded between its start and its end.
class HeardSound : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (server->isRunning()) {
            recording = new MonitorRecording(*server);
            recordingProblem = recording->start();
        }
    }

    static void TearDownTestSuite()
    {
        delete recording;
        recording = nullptr;
    }

    void SetUp() override
    {
        ASSERT_TRUE(server->isRunning()) << "no private sound server: " << server->problem().toStdString();
        ASSERT_TRUE(recording && recordingProblem.isEmpty()) << recordingProblem.toStdString();
        firstSample = recording->sampleCount();
    }

    // The test's last wait lets parec write out what it has heard.
    std::vector<std::int16_t> recordedSoFar() const { return recording->samplesFrom(firstSample); }

    static inline MonitorRecording* recording = nullptr;
    static inline QString recordingProblem;
    std::size_t firstSample = 0;
};

int playSounds(const core::Effects& effects, core::SoundService& sound)
{
    int played = 0;
    for (const core::Effect& effect : effects) {
        if (effect.action == core::Action::PlaySound) {
            sound.playAsync(effect.text);
            ++played;
        }
    }
    return played;
}

TEST_F(HeardSound, TheAlarmIsHeardAsA2000HzBeepWhenItsMinuteComes)
{
    core::AlarmState state;
    core::setAlarmTime(state, "07", "30", core::HalfDay::AM);
    // Start asks for a test beep too; it is left unplayed so that the
    // recording begins silent and the only sound in it is the tick's.
    core::start(state, "07", "30");
    QtSoundService service({QString::fromUtf8(MEZAMERUN_TEST_SOUND_DIR)});
    ASSERT_FALSE(service.findSoundFile(core::kAlarmSound).isEmpty()) << "no Beep1.wav in " << MEZAMERUN_TEST_SOUND_DIR;

    runEventLoopFor(400);
    EXPECT_EQ(playSounds(core::tick(state, at(7, 29, 59, 400), core::WakeMethod::SoundOnly), service), 0);
    runEventLoopFor(400);
    EXPECT_EQ(playSounds(core::tick(state, at(7, 30, 0, 400), core::WakeMethod::SoundOnly), service), 1);
    runEventLoopFor(1300);
    const std::vector<std::int16_t> samples = recordedSoFar();

    // The tick came 0.8 s after the test's recording began.
    const std::size_t leadInLength = samplesIn(400);
    ASSERT_GT(samples.size(), samplesIn(1500)) << "the recording is too short";
    const std::span<const std::int16_t> all(samples);
    const auto leadIn = all.first(leadInLength);
    const auto rest = all.subspan(leadInLength);

    // The loudest 0.1 s of 2000 Hz, so that the gaps of a beep pattern count for nothing.
    const std::size_t window = samplesIn(100);
    std::size_t loudest = 0;
    double loudestAmplitude = 0;
    for (std::size_t start = 0; start + window <= rest.size(); start += samplesIn(10)) {
        const double amplitude = toneAmplitude(rest.subspan(start, window), 2000, kRate);
        if (amplitude > loudestAmplitude) {
            loudestAmplitude = amplitude;
            loudest = start;
        }
    }
    const auto beep = rest.subspan(loudest, window);
    const double near1000 = toneAmplitude(beep, 1000, kRate);
    const double near1500 = toneAmplitude(beep, 1500, kRate);
    const double near3000 = toneAmplitude(beep, 3000, kRate);
    const double leadIn2000 = toneAmplitude(leadIn, 2000, kRate);
    const double soundRms = test::rms(rest);
    const double leadInRms = test::rms(leadIn);
    std::printf("2000 Hz %.1f; 1000 Hz %.1f, 1500 Hz %.1f, 3000 Hz %.1f; lead-in 2000 Hz %.2f; "
                "RMS %.1f, lead-in RMS %.2f (16-bit sample units)\n",
                loudestAmplitude, near1000, near1500, near3000, leadIn2000, soundRms, leadInRms);

    EXPECT_GT(soundRms, 300) << "the recording is silent";
    EXPECT_GT(loudestAmplitude, 1000) << "no strong 2000 Hz tone";
    EXPECT_GT(loudestAmplitude, 20 * std::max({near1000, near1500, near3000})) << "2000 Hz does not stand out";
    EXPECT_GT(loudestAmplitude, 100 * std::max(leadIn2000, 1.0)) << "2000 Hz is no louder than in the silent lead-in";
}

// Where, in 20 ms frames, a frequency sounds: each run of frames in which it
// is at least a quarter as loud as at its loudest, as [first, end) frames.
// Gaps of up to three frames belong to the run, as a restart may leave one.
std::vector<std::pair<std::size_t, std::size_t>> runsOf(std::span<const std::int16_t> samples, double frequencyHz)
{
    const std::size_t frame = samplesIn(20);
    std::vector<double> amplitudes;
    for (std::size_t start = 0; start + frame <= samples.size(); start += frame)
        amplitudes.push_back(toneAmplitude(samples.subspan(start, frame), frequencyHz, kRate));
    const double loudest = amplitudes.empty() ? 0 : *std::max_element(amplitudes.begin(), amplitudes.end());
    std::vector<std::pair<std::size_t, std::size_t>> runs;
    for (std::size_t i = 0; i < amplitudes.size(); ++i) {
        if (loudest < 1000 || amplitudes[i] < loudest / 4)
            continue;
        if (!runs.empty() && i - runs.back().second <= 3)
            runs.back().second = i + 1;
        else
            runs.emplace_back(i, i + 1);
    }
    return runs;
}

std::size_t milliseconds(std::pair<std::size_t, std::size_t> run)
{
    return (run.second - run.first) * 20;
}

TEST_F(HeardSound, ANewPlayCutsOffTheOneStillPlaying)
{
    QTemporaryDir directory;
    const std::filesystem::path folder = directory.path().toStdString();
    ASSERT_TRUE(test::writeToneWav(folder / "Low.wav", {{2000, 0.6}, {0, 0.25}}));
    ASSERT_TRUE(test::writeToneWav(folder / "High.wav", {{3000, 0.6}, {0, 0.25}}));
    QtSoundService service({directory.path()});

    runEventLoopFor(200);
    // The same sound again after 0.3 s starts over: 0.3 + 0.6 s of 2000 Hz in
    // one run, and a little more, as Qt's PulseAudio output lets the 0.15 s
    // it had already handed over play out. Ignored, the play would leave
    // 0.6 s; queued, two runs.
    service.playAsync("Low");
    runEventLoopFor(300);
    service.playAsync("Low");
    runEventLoopFor(1200);
    // Another sound after 0.3 s ends the first: 0.3 s of 2000 Hz, then 3000 Hz.
    service.playAsync("Low");
    runEventLoopFor(300);
    service.playAsync("High");
    runEventLoopFor(1000);
    const std::vector<std::int16_t> samples = recordedSoFar();

    const auto low = runsOf(samples, 2000);
    const auto high = runsOf(samples, 3000);
    for (const auto& run : low)
        std::printf("2000 Hz from %zu ms for %zu ms\n", run.first * 20, milliseconds(run));
    for (const auto& run : high)
        std::printf("3000 Hz from %zu ms for %zu ms\n", run.first * 20, milliseconds(run));
    ASSERT_EQ(low.size(), 2u);
    ASSERT_EQ(high.size(), 1u);
    EXPECT_GE(milliseconds(low[0]), 760u) << "a second play of the same sound did not start it over";
    EXPECT_LE(milliseconds(low[0]), 1200u);
    EXPECT_GE(milliseconds(low[1]), 200u);
    EXPECT_LE(milliseconds(low[1]), 440u) << "the sound playing was not cut off by another";
    EXPECT_GE(high[0].first + 2, low[1].second) << "the two sounds overlapped";
    EXPECT_GE(milliseconds(high[0]), 500u);
}

} // namespace
} // namespace mezamerun::sound

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Up before the application, so that Qt's sound layer connects to it and
    // never to a sound server the machine may already have.
    mezamerun::sound::test::PrivateSoundServer privateServer;
    const QString problem = privateServer.start();
    if (!problem.isEmpty())
        std::fprintf(stderr, "%s\n", qPrintable(problem));
    mezamerun::sound::server = &privateServer;
    int result = 0;
    {
        QApplication app(argc, argv);
        result = RUN_ALL_TESTS();
        mezamerun::sound::test::deleteWhatWasLeftForLater();
    }
    return result;
}
