#include "captured_report.h"
#include "core/alarm_tick.h"
#include "core/alarm_time_setting.h"
#include "core/run_control.h"
#include "event_loop.h"
#include "on_private_server.h"
#include "play_effects.h"
#include "private_sound_server.h"
#include "sound/desktop_sound_service.h"
#include "tone_analysis.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

namespace mezamerun::sound {
namespace {

using test::MonitorRecording;
using test::PrivateSoundServer;
using test::playSounds;
using test::recording;
using test::recordingProblem;
using test::server;

constexpr double kRate = MonitorRecording::kSampleRate;
constexpr int kRingingSeconds = 32;

// The wall clock of the alarm's morning, from 07:29:59 on, going at the pace
// of the real monotonic clock.
core::LocalDateTime morningReading(qint64 elapsedMs)
{
    const qint64 ms = (7 * 3600 + 29 * 60 + 59) * 1000LL + elapsedMs;
    return {2026, 12, 17, static_cast<int>(ms / 3600000), static_cast<int>(ms / 60000 % 60),
            static_cast<int>(ms / 1000 % 60), static_cast<int>(ms % 1000)};
}

double millisecondsOf(std::size_t samples)
{
    return 1000.0 * static_cast<double>(samples) / kRate;
}

// From the samples recorded by the time of a call to a sample after or before.
double millisecondsBetween(std::size_t from, std::size_t to)
{
    return millisecondsOf(to) - millisecondsOf(from);
}

bool noSinkInputs()
{
    const auto listed = server->pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sink-inputs")});
    return listed && listed->trimmed().isEmpty();
}

TEST(RingingAlarm, BeepsInEverySecondUntilReleasedAndLeavesNoStreamBehind)
{
    ASSERT_TRUE(server->isRunning()) << "no private sound server: " << server->problem().toStdString();
    ASSERT_TRUE(recording && recordingProblem.isEmpty()) << recordingProblem.toStdString();

    core::AlarmState state;
    core::setAlarmTime(state, "07", "30", core::HalfDay::AM);
    test::CapturedTroubles report;
    test::CountingBell bell;
    DesktopSoundService service({QString::fromUtf8(MEZAMERUN_TEST_SOUND_DIR)}, bell.bell(), report.channel);

    QElapsedTimer clock;
    clock.start();
    // The start button's test beep, at 07:29:59.
    ASSERT_EQ(playSounds(core::start(state, "07", "30"), service), 1);

    // Recorded samples at each call that played the alarm, and when it was.
    std::vector<std::size_t> recordedAtCalls;
    qint64 lastCallMs = 0;
    QEventLoop ringing;
    QTimer ticks;
    ticks.setTimerType(Qt::PreciseTimer);
    ticks.setInterval(1000);
    const auto tick = [&] {
        if (recordedAtCalls.size() == kRingingSeconds) {
            // A second after the last beep, the hand on the release button.
            playSounds(core::release(state), service);
            ticks.stop();
            ringing.quit();
            return;
        }
        const std::size_t recorded = recording->sampleCount();
        const qint64 calledAt = clock.elapsed();
        if (playSounds(core::tick(state, morningReading(calledAt), core::WakeMethod::SoundOnly), service) > 0) {
            recordedAtCalls.push_back(recorded);
            lastCallMs = calledAt;
        }
    };
    QObject::connect(&ticks, &QTimer::timeout, &ringing, tick);
    // Ticks at half past each second, 07:29:59.5 the first.
    QTimer::singleShot(500, Qt::PreciseTimer, &ringing, [&] {
        tick();
        ticks.start();
    });
    ringing.exec();

    ASSERT_EQ(recordedAtCalls.size(), static_cast<std::size_t>(kRingingSeconds));
    const bool silentInTime =
        test::runEventLoopUntil(noSinkInputs, static_cast<int>(lastCallMs + 2000 - clock.elapsed()));
    EXPECT_TRUE(silentInTime) << "a sink-input was still listed two seconds after the last beep";
    EXPECT_EQ(service.openUploads(), 0u);

    const std::size_t first = recordedAtCalls.front();
    const std::vector<std::int16_t> samples = recording->samplesFrom(first);
    const std::vector<std::size_t> onsets = test::toneOnsets(samples, 2000, kRate);
    std::printf("%zu beeps heard for %zu ticks that played the alarm\n", onsets.size(), recordedAtCalls.size());
    for (std::size_t i = 0; i < onsets.size(); ++i) {
        const double afterCall =
            i < recordedAtCalls.size() ? millisecondsBetween(recordedAtCalls[i] - first, onsets[i]) : 0;
        const double sincePrevious = i > 0 ? millisecondsBetween(onsets[i - 1], onsets[i]) : 0;
        std::printf("beep %2zu at %7.0f ms: %+4.0f ms from its call, %4.0f ms after the one before\n", i + 1,
                    millisecondsOf(onsets[i]), afterCall, sincePrevious);
    }

    ASSERT_GE(onsets.size(), 30u);
    EXPECT_EQ(onsets.size(), recordedAtCalls.size()) << "a beep missing, or one too many";
    for (std::size_t i = 1; i < onsets.size(); ++i) {
        SCOPED_TRACE(i + 1);
        EXPECT_NEAR(millisecondsOf(onsets[i] - onsets[i - 1]), 1000, 150);
    }
    EXPECT_TRUE(report.lines().empty()) << report.lines().front();
    EXPECT_EQ(bell.rings, 0);
}

} // namespace
} // namespace mezamerun::sound

int main(int argc, char** argv)
{
    return mezamerun::sound::test::runOnPrivateServer(argc, argv, mezamerun::sound::test::Listening::Yes);
}
