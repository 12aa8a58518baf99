// A desk as Debian sets it up: ALSA's own configuration with its hooks, so
// that ALSA's default device is the sound server's plugin whenever a server
// answers. The server is stopped mid-ring (SIGSTOP), as a hung server is:
// the program must tell the user, stay able to end, and ring through the
// server again once it goes on. The program is a host of the sound layer in
// a process of its own, watched from here through its output and the
// server's monitor.
#include "on_private_server.h"
#include "private_sound_server.h"
#include "sink_level.h"
#include "support/child_process.h"
#include "tone_analysis.h"

#include "sound/alsa_player.h"
#include "sound/pulse_levels.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <optional>
#include <span>
#include <vector>

namespace mezamerun::sound {
namespace {

using test::MonitorRecording;
using test::recording;
using test::server;

constexpr double kToneHz = 2000;
constexpr int kNoSound = 0; // core::Trouble::NoSound, as the host prints it

// How long the sound layer may take to end on SIGTERM: the waits it is
// designed to make while the server hangs (the levels' last put-back, and
// the card route's wait for a beep's thread stuck in the server's ALSA
// plugin before leaving it behind), and a margin for a loaded two-core
// machine's scheduling. A wait made twice, or one of no design, goes beyond it.
constexpr std::chrono::milliseconds kSchedulingMargin{300};
constexpr qint64 kLongestSoundEndMs =
    (PulseLevels::kFinalPutBack + AlsaPlayer::kLeaveBehindAfter + kSchedulingMargin).count();
// Then the process ends: the toolkit's teardown, which waits on nothing
// outside, and the sanitizers' at exit, both slow on a loaded machine
// (up to 800 ms seen under a load of two busy cores).
constexpr qint64 kLongestEndMs = kLongestSoundEndMs + 1200;

// How long one beep sounds from its onset on: until the tone has been quiet
// for 200 ms, the breaks between its pips included.
double beepMsFrom(const std::vector<std::int16_t>& samples, std::size_t onset)
{
    constexpr std::size_t kWindow = MonitorRecording::kSampleRate / 100; // 10 ms
    std::size_t lastSounding = onset;
    for (std::size_t at = onset; at + kWindow <= samples.size() && at - lastSounding < 20 * kWindow; at += kWindow) {
        if (test::toneAmplitude(std::span(samples).subspan(at, kWindow), kToneHz, MonitorRecording::kSampleRate) > 500)
            lastSounding = at + kWindow;
    }
    return static_cast<double>(lastSounding - onset) * 1000 / MonitorRecording::kSampleRate;
}

// Pumps what the host prints, and says when a line came.
class RingingHost {
public:
    RingingHost()
    {
        QProcessEnvironment environment = server->toolEnvironment();
        // The system's own ALSA configuration, hooks and all.
        environment.remove(QStringLiteral("ALSA_CONFIG_PATH"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process_.setProcessEnvironment(environment);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        mezamerun::test::endWithThisProcess(process_);
        process_.start(QStringLiteral(MEZAMERUN_SOUND_HOST), {});
        clock_.start();
    }
    ~RingingHost()
    {
        if (process_.state() != QProcess::NotRunning)
            process_.kill();
        process_.waitForFinished(5000);
    }

    bool started() { return process_.waitForStarted(10000); }

    // Waits up to `ms` for the line, and says when it came, in ms since the host started.
    std::optional<qint64> waitForLine(const QByteArray& line, int ms)
    {
        QElapsedTimer waited;
        waited.start();
        while (true) {
            while (process_.canReadLine()) {
                if (process_.readLine().trimmed() == line)
                    return clock_.elapsed();
            }
            if (waited.elapsed() > ms || process_.state() == QProcess::NotRunning)
                return std::nullopt;
            process_.waitForReadyRead(20);
        }
    }

    qint64 elapsed() const { return clock_.elapsed(); }

    struct Ending {
        qint64 soundLayerMs; // until the host said its sound layer was gone
        qint64 processMs;    // until the process was gone
    };

    // Asks the host to end, and says how long it took, if it did within `ms`.
    std::optional<Ending> terminate(int ms)
    {
        const qint64 asked = clock_.elapsed();
        ::kill(static_cast<pid_t>(process_.processId()), SIGTERM);
        const std::optional<qint64> soundEnded = waitForLine("ended", ms);
        if (!soundEnded || !process_.waitForFinished(ms))
            return std::nullopt;
        const Ending ending{*soundEnded - asked, clock_.elapsed() - asked};
        std::printf("the sound layer ended %lld ms after SIGTERM, the process %lld ms\n",
                    static_cast<long long>(ending.soundLayerMs), static_cast<long long>(ending.processMs));
        return ending;
    }
    // The bounds of an end, as a test checks them.
    static void expectPrompt(const Ending& ending)
    {
        EXPECT_LE(ending.soundLayerMs, kLongestSoundEndMs) << "the sound layer held up the end";
        EXPECT_LE(ending.processMs, kLongestEndMs);
    }
    int exitCode() const { return process_.exitCode(); }

private:
    QProcess process_;
    QElapsedTimer clock_;
};

// Whether the server's monitor hears the beeps once a second now.
bool serverRings()
{
    const std::size_t from = recording->sampleCount();
    QThread::msleep(3200);
    return test::toneOnsets(recording->samplesFrom(from), kToneHz, MonitorRecording::kSampleRate).size() >= 2;
}

class HungServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server->isRunning()) << "no private sound server: " << server->problem().toStdString();
        ASSERT_TRUE(recording && test::recordingProblem.isEmpty()) << test::recordingProblem.toStdString();
        ASSERT_TRUE(host.started());
        ASSERT_TRUE(serverRings()) << "the host never rang through the server";
    }
    void TearDown() override { resume(); }

    // Between two beeps, so that none is held halfway in the stopped server.
    void stopServer()
    {
        ASSERT_TRUE(host.waitForLine("beep", 2000));
        QThread::msleep(700);
        ::kill(static_cast<pid_t>(server->processId()), SIGSTOP);
    }
    void resume() { ::kill(static_cast<pid_t>(server->processId()), SIGCONT); }

    RingingHost host;
};

TEST_F(HungServer, TheUserIsToldAndTheServerRingsAgainWithoutABurstOnceItGoesOn)
{
    const qint64 stoppedAt = host.elapsed();
    stopServer();
    const std::optional<qint64> told = host.waitForLine("told " + QByteArray::number(kNoSound), 5000);
    ASSERT_TRUE(told) << "the user was not told within 5 s of the server stopping";
    std::printf("told %lld ms after the server stopped\n", static_cast<long long>(*told - stoppedAt));
    QThread::msleep(4000);

    // A null sink that was stopped catches up on the time it lost, so the
    // place of a sample in the recording is no clock: each is dated by when
    // it was read.
    const std::size_t resumedAt = recording->sampleCount();
    QElapsedTimer sinceResumed;
    resume();
    sinceResumed.start();
    std::vector<std::pair<std::size_t, qint64>> readAt; // samples recorded, and when
    while (sinceResumed.elapsed() < 4000) {
        readAt.emplace_back(recording->sampleCount() - resumedAt, sinceResumed.elapsed());
        QThread::msleep(20);
    }
    const auto heardAt = [&](std::size_t sample) {
        const auto read = std::find_if(readAt.begin(), readAt.end(), [&](const auto& mark) { return mark.first > sample; });
        return read == readAt.end() ? qint64(-1) : read->second;
    };
    const std::vector<std::int16_t> after = recording->samplesFrom(resumedAt);
    // The play the stopped server still held may sound the moment it goes
    // on, once: the server starts it before its late answer can reach the
    // program, which ends it then. No pile of beeps follows. A loaded
    // machine's server may break that one play with a gap as it catches up:
    // a tone that starts within the play's span is the same play.
    std::vector<qint64> beeps;
    int cutShort = 0;
    int heldBack = 0;
    std::size_t heldBackUntil = 0; // the sample the last held-back play sounds until
    for (const std::size_t onset : test::toneOnsets(after, kToneHz, MonitorRecording::kSampleRate)) {
        const double length = beepMsFrom(after, onset);
        const qint64 at = heardAt(onset);
        if (at < 0 || at > 3400)
            continue; // the recording ends within this beep
        std::printf("tone heard %lld ms after the server went on, for %.0f ms\n", static_cast<long long>(at), length);
        if (at < 200) {
            if (heldBack == 0 || onset >= heldBackUntil)
                ++heldBack;
            heldBackUntil = std::max(heldBackUntil,
                                     onset + static_cast<std::size_t>(length * MonitorRecording::kSampleRate / 1000));
        } else if (length < 150)
            ++cutShort;
        else
            beeps.push_back(at);
    }
    EXPECT_LE(heldBack, 1) << "beeps held by the stopped server piled up";
    EXPECT_EQ(cutShort, 0) << "beeps cut short once the server went on";
    ASSERT_FALSE(beeps.empty()) << "no beep through the server after it went on";
    EXPECT_LE(beeps[0], 3000) << "the server rang again too late";
    EXPECT_LE(test::longestToneMs(after, kToneHz, MonitorRecording::kSampleRate), 600)
        << "a burst of late beeps once the server went on";
    EXPECT_LE(beeps.size(), 4u) << "more beeps than seconds";
    for (std::size_t i = 1; i < beeps.size(); ++i)
        EXPECT_NEAR(static_cast<double>(beeps[i] - beeps[i - 1]), 1000, 200) << i;
    EXPECT_TRUE(host.waitForLine("withdrawn " + QByteArray::number(kNoSound), 1000))
        << "the notice stayed once the beeps were heard again";

    const auto ended = host.terminate(3000);
    ASSERT_TRUE(ended);
    RingingHost::expectPrompt(*ended);
    EXPECT_EQ(host.exitCode(), 0);
}

TEST_F(HungServer, TheProgramEndsWithinASecondWhileTheServerIsStopped)
{
    // The output turned down while the alarm rings, and raised again by the
    // program: its level is to be put back at the end, through a server
    // that will not take it, so the end makes its designed wait.
    ASSERT_TRUE(test::setSinkLevel(QStringLiteral("@DEFAULT_SINK@"), {false, {3277, 3277}}));
    QElapsedTimer waited;
    waited.start();
    const auto raised = [] {
        const auto level = test::sinkLevel();
        return level && !level->muted && !level->channels.empty() &&
               level->channels.front() >= core::kLeastRingingVolume;
    };
    while (!raised()) {
        ASSERT_LT(waited.elapsed(), 5000) << "the output turned down was not raised again";
        QThread::msleep(50);
    }
    stopServer();
    ASSERT_TRUE(host.waitForLine("told " + QByteArray::number(kNoSound), 5000))
        << "the user was not told within 5 s of the server stopping";
    QThread::msleep(2000);
    const auto ended = host.terminate(5000);
    ASSERT_TRUE(ended) << "the program did not end within 5 s of SIGTERM";
    RingingHost::expectPrompt(*ended);
    EXPECT_EQ(host.exitCode(), 0);
}

} // namespace
} // namespace mezamerun::sound

int main(int argc, char** argv)
{
    return mezamerun::sound::test::runOnPrivateServer(argc, argv, mezamerun::sound::test::Listening::Yes);
}
