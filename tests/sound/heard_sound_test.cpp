#include "core/alarm_tick.h"
#include "core/alarm_time_setting.h"
#include "core/clock_readings.h"
#include "core/run_control.h"
#include "captured_report.h"
#include "damaged_sounds.h"
#include "event_loop.h"
#include "on_private_server.h"
#include "play_effects.h"
#include "private_sound_server.h"
#include "sound/desktop_sound_service.h"
#include "sound/sound_source.h"
#include "tone_analysis.h"
#include "tone_file.h"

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
using test::playSounds;
using test::recording;
using test::recordingProblem;
using test::runEventLoopFor;
using test::server;
using test::toneAmplitude;

constexpr double kRate = MonitorRecording::kSampleRate;

std::size_t samplesIn(int milliseconds)
{
    return static_cast<std::size_t>(milliseconds) * MonitorRecording::kSampleRate / 1000;
}

// Each test reads what was recorded between its start and its end.
class HeardSound : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server->isRunning()) << "no private sound server: " << server->problem().toStdString();
        ASSERT_TRUE(recording && recordingProblem.isEmpty()) << recordingProblem.toStdString();
        firstSample = recording->sampleCount();
    }

    // The test's last wait lets parec write out what it has heard.
    std::vector<std::int16_t> recordedSoFar() const { return recording->samplesFrom(firstSample); }

    std::size_t firstSample = 0;
};

// When the first beep after a call starts, timed by the samples recorded by
// the moment of the call. parec delivers some milliseconds late, so a beep
// that starts at once can come out a little before the call.
void printFirstOnset(std::span<const std::int16_t> samples, std::size_t callIndex)
{
    for (const std::size_t onset : test::toneOnsets(samples, 2000, kRate)) {
        if (onset + samplesIn(100) >= callIndex) {
            std::printf("first beep starts %+.0f ms from the call\n",
                        1000.0 * (static_cast<double>(onset) - static_cast<double>(callIndex)) / kRate);
            return;
        }
    }
    std::printf("no beep after the call\n");
}

TEST_F(HeardSound, TheAlarmIsHeardAsA2000HzBeepWhenItsMinuteComes)
{
    core::AlarmState state;
    core::setAlarmTime(state, "07", "30", core::HalfDay::AM);
    // Start asks for a test beep too; it is left unplayed so that the
    // recording begins silent and the only sound in it is the tick's.
    core::start(state, "07", "30");
    test::CapturedTroubles report;
    DesktopSoundService service({QString::fromUtf8(MEZAMERUN_TEST_SOUND_DIR)}, DesktopSoundService::systemBell(),
                                report.channel);
    ASSERT_FALSE(findSoundFile(core::kAlarmSound, {QString::fromUtf8(MEZAMERUN_TEST_SOUND_DIR)}).isEmpty())
        << "no Beep1.wav in " << MEZAMERUN_TEST_SOUND_DIR;

    runEventLoopFor(400);
    EXPECT_EQ(playSounds(core::tick(state, at(7, 29, 59, 400), core::WakeMethod::SoundOnly), service), 0);
    runEventLoopFor(400);
    // The service's first play: it connects and uploads the sound first.
    const std::size_t recordedAtTheCall = recording->sampleCount();
    EXPECT_EQ(playSounds(core::tick(state, at(7, 30, 0, 400), core::WakeMethod::SoundOnly), service), 1);
    runEventLoopFor(1300);
    const std::vector<std::int16_t> samples = recordedSoFar();
    EXPECT_TRUE(report.lines().empty()) << report.lines().front();
    printFirstOnset(samples, recordedAtTheCall - firstSample);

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
    test::CapturedTroubles report;
    DesktopSoundService service({directory.path()}, DesktopSoundService::systemBell(), report.channel);

    runEventLoopFor(200);
    // The same sound again after 0.3 s starts over: 0.3 + 0.6 s of 2000 Hz in
    // one run. Ignored, the play would leave 0.6 s; queued, two runs.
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
    EXPECT_TRUE(report.lines().empty()) << report.lines().front();
}

TEST_F(HeardSound, ADamagedOrMissingFileStillSoundsTheBuiltInBeepAndIsReportedOnce)
{
    for (const test::DamagedSound& damaged : test::damagedSounds()) {
        SCOPED_TRACE(damaged.name);
        QTemporaryDir directory;
        const QString path = directory.filePath(QStringLiteral("Beep1.wav"));
        if (damaged.bytes) {
            ASSERT_TRUE(test::writeBytes(path.toStdString(), *damaged.bytes));
        }
        test::CapturedTroubles report;
        test::CountingBell bell;
        DesktopSoundService service({directory.path()}, bell.bell(), report.channel);

        // The start button's test beep, then the alarm's first two.
        const std::size_t from = recording->sampleCount();
        for (int play = 0; play < 3; ++play) {
            service.playAsync(core::kAlarmSound);
            runEventLoopFor(play < 2 ? 1000 : 900);
        }
        const std::vector<std::int16_t> samples = recording->samplesFrom(from);

        EXPECT_EQ(test::toneOnsets(samples, 2000, kRate).size(), 3u) << "a beep of 2000 Hz for every play";
        std::vector<std::string> expected;
        if (!damaged.reason.empty())
            expected.push_back(path.toStdString() + " cannot be played (" + damaged.reason +
                               "); playing the built-in beep instead");
        EXPECT_EQ(report.lines(), expected);
        EXPECT_EQ(bell.rings, 0);
    }
}

TEST_F(HeardSound, RepeatedRunsKeepOneCopyOfTheBeepInTheServersCache)
{
    QTemporaryDir empty;
    for (const QString& directory : {QString::fromUtf8(MEZAMERUN_TEST_SOUND_DIR), empty.path()}) {
        core::TroubleChannel quiet([](const std::string&) {});
        DesktopSoundService service({directory}, DesktopSoundService::systemBell(), quiet);
        service.playAsync(core::kAlarmSound);
        runEventLoopFor(300);
        EXPECT_EQ(service.openUploads(), 0u) << "the upload is over and its stream closed";
    }

    const std::optional<QString> samples =
        server->pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("samples")});
    ASSERT_TRUE(samples);
    QStringList beeps;
    for (const QString& line : samples->split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList fields = line.split(QLatin1Char('\t'));
        if (fields.size() > 1 && fields[1].startsWith(QStringLiteral("mezamerun-Beep1-")))
            beeps << fields[1];
    }
    EXPECT_EQ(beeps.size(), 1) << samples->toStdString();
}

} // namespace
} // namespace mezamerun::sound

int main(int argc, char** argv)
{
    return mezamerun::sound::test::runOnPrivateServer(argc, argv, mezamerun::sound::test::Listening::Yes);
}
