// What a real night does to the sound, lived through by the sound layer as
// the program uses it: the private sound server recorded at its output, and
// ALSA's default device pointed at a sound card of the test's own that keeps
// each beep it is given in a file.
#include "captured_report.h"
#include "core/alarm_tick.h"
#include "core/audible_output.h"
#include "core/alarm_time_setting.h"
#include "core/run_control.h"
#include "event_loop.h"
#include "on_private_server.h"
#include "play_effects.h"
#include "private_sound_server.h"
#include "sound/desktop_sound_service.h"
#include "sound/level_record_file.h"
#include "sound/pulse_levels.h"
#include "sound/pulse_session.h"
#include "sound/sound_route.h"
#include "support/child_process.h"
#include "tone_analysis.h"
#include "tone_file.h"

#include <QDateTime>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <vector>

namespace mezamerun::sound {
namespace {

namespace fs = std::filesystem;
using test::MonitorRecording;
using test::playSounds;
using test::recording;
using test::server;

constexpr double kToneHz = 2000;
constexpr unsigned kCardRate = 22050;

// ALSA's default device for this process: a sound card that keeps each
// opening's sound in a file of its own (beep.raw, beep.raw.0001, ...), as
// 16-bit mono samples. It takes the sound at once, so a file is as old as
// its beep.
class CapturingSoundCard {
public:
    CapturingSoundCard()
    {
        const fs::path config = fs::path(directory_.path().toStdString()) / "alsa.conf";
        std::ofstream(config) << "pcm.!default { type plug; slave { pcm \"capture\"; format S16_LE; rate "
                              << kCardRate << "; channels 1 } }\n"
                              << "pcm.capture { type file; slave.pcm \"discard\"; file \"" << prefix().string()
                              << "\"; format \"raw\"; truncate false }\n"
                              << "pcm.discard { type null }\n";
        // Replaces the system's whole configuration, whose Debian part would
        // lead the default device back to the sound server.
        qputenv("ALSA_CONFIG_PATH", QByteArray::fromStdString(config.string()));
    }
    ~CapturingSoundCard() { qunsetenv("ALSA_CONFIG_PATH"); }

    struct Capture {
        qint64 writtenAtMs; // wall clock
        std::vector<std::int16_t> samples;
    };

    // Every beep the card was given, oldest first.
    std::vector<Capture> captures() const
    {
        std::map<qint64, Capture> byTime;
        for (const auto& entry : fs::directory_iterator(directory_.path().toStdString())) {
            if (entry.path().filename().string().rfind("beep.raw", 0) != 0)
                continue;
            QFileInfo info(QString::fromStdString(entry.path().string()));
            Capture capture{info.lastModified().toMSecsSinceEpoch(), {}};
            std::ifstream file(entry.path(), std::ios::binary);
            std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
            capture.samples.resize(bytes.size() / 2);
            std::memcpy(capture.samples.data(), bytes.data(), capture.samples.size() * 2);
            byTime.emplace(capture.writtenAtMs * 1000 + static_cast<qint64>(byTime.size()), std::move(capture));
        }
        std::vector<Capture> ordered;
        for (auto& [key, capture] : byTime)
            ordered.push_back(std::move(capture));
        return ordered;
    }

private:
    fs::path prefix() const { return fs::path(directory_.path().toStdString()) / "beep.raw"; }

    QTemporaryDir directory_;
};

// The wall clock of the alarm's morning, from 07:29:59 on.
core::LocalDateTime morningReading(qint64 elapsedMs)
{
    const qint64 ms = (7 * 3600 + 29 * 60 + 59) * 1000LL + elapsedMs;
    return {2026, 12, 17, static_cast<int>(ms / 3600000), static_cast<int>(ms / 60000 % 60),
            static_cast<int>(ms / 1000 % 60), static_cast<int>(ms % 1000)};
}

// What one tick that played the alarm left behind.
struct Beeped {
    qint64 wallMs;        // when the beep was asked for
    std::size_t recorded; // samples recorded from the server by then
};

// Start at 07:29:59, then an alarm ringing for `seconds` ticks of the real
// clock, half a second into each second, then Release. `during` runs after
// each tick that played, with the count of such ticks so far. The output, when
// given, hears after every event whether it must be heard, as the windows
// tell it.
std::vector<Beeped> ringFor(core::SoundService& sound, int seconds,
                            const std::function<void(int beeps)>& during = [](int) {},
                            core::AudibleOutput* output = nullptr)
{
    core::AlarmState state;
    core::setAlarmTime(state, "07", "30", core::HalfDay::AM);
    QElapsedTimer clock;
    clock.start();
    std::vector<Beeped> beeps;
    const auto tellOutput = [&] {
        if (output)
            output->setMustBeHeard(core::outputMustBeHeard(state));
    };
    beeps.push_back({QDateTime::currentMSecsSinceEpoch(), recording->sampleCount()});
    playSounds(core::start(state, "07", "30"), sound);
    tellOutput();

    QEventLoop ringing;
    QTimer ticks;
    ticks.setTimerType(Qt::PreciseTimer);
    ticks.setInterval(1000);
    const auto tick = [&] {
        if (static_cast<int>(beeps.size()) == seconds + 1) {
            playSounds(core::release(state), sound);
            tellOutput();
            ringing.quit();
            return;
        }
        const Beeped now{QDateTime::currentMSecsSinceEpoch(), recording->sampleCount()};
        const core::Effects effects = core::tick(state, morningReading(clock.elapsed()), core::WakeMethod::SoundOnly);
        tellOutput();
        if (playSounds(effects, sound) > 0) {
            beeps.push_back(now);
            during(static_cast<int>(beeps.size()) - 1);
        }
    };
    QObject::connect(&ticks, &QTimer::timeout, &ringing, tick);
    QTimer::singleShot(500, Qt::PreciseTimer, &ringing, [&] {
        tick();
        ticks.start();
    });
    ringing.exec();
    return beeps;
}

bool holdsOneBeep(const std::vector<std::int16_t>& samples)
{
    return test::toneOnsets(samples, kToneHz, kCardRate).size() == 1;
}


class Night : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server->isRunning()) << "no private sound server: " << server->problem().toStdString();
        ASSERT_TRUE(recording && test::recordingProblem.isEmpty()) << test::recordingProblem.toStdString();
    }

    CapturingSoundCard card;
    test::CapturedTroubles troubles;
    test::CountingBell bell;
};

TEST_F(Night, WithNoSoundServerEveryBeepReachesTheSoundCardOnTime)
{
    const QByteArray serverAddress = qgetenv("PULSE_SERVER");
    qputenv("PULSE_SERVER", "unix:/nonexistent/mezamerun-no-sound-server");
    std::vector<Beeped> beeps;
    {
        DesktopSoundService service({QString::fromUtf8(MEZAMERUN_TEST_SOUND_DIR)}, bell.bell(), troubles.channel);
        beeps = ringFor(service, 5);
    }
    qputenv("PULSE_SERVER", serverAddress);

    const auto captures = card.captures();
    ASSERT_EQ(captures.size(), beeps.size()) << "the test beep and five seconds of ringing";
    for (std::size_t i = 0; i < captures.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(holdsOneBeep(captures[i].samples));
        // Well within the moment a route that waits is given up on: a beep
        // that went to the missing server first would come no sooner.
        EXPECT_NEAR(static_cast<double>(captures[i].writtenAtMs - beeps[i].wallMs), 0, kLatestStart.count() / 2);
    }
    EXPECT_EQ(troubles.lines(),
              std::vector<std::string>{"no sound server can be reached (Connection refused); playing through "
                                       "the sound card instead"});
    EXPECT_EQ(bell.rings, 0);
    EXPECT_TRUE(troubles.notice.told.empty());
}

// The server takes the connection, then stops answering for ten seconds.
TEST_F(Night, AHungSoundServerHandsTheBeepsToTheSoundCardAndPlaysNoBacklogOnceItWakes)
{
    const auto pid = static_cast<pid_t>(server->processId());
    std::size_t resumedAt = 0;
    qint64 stoppedAtMs = 0;
    qint64 resumedAtMs = 0;
    std::vector<Beeped> beeps;
    {
        DesktopSoundService service({QString::fromUtf8(MEZAMERUN_TEST_SOUND_DIR)}, bell.bell(), troubles.channel);
        beeps = ringFor(service, 18, [&](int beepsSoFar) {
            if (beepsSoFar == 3) {
                QTimer::singleShot(300, [&] {
                    stoppedAtMs = QDateTime::currentMSecsSinceEpoch();
                    ::kill(pid, SIGSTOP);
                });
            } else if (beepsSoFar == 13) {
                QTimer::singleShot(300, [&] {
                    resumedAtMs = QDateTime::currentMSecsSinceEpoch();
                    resumedAt = recording->sampleCount();
                    ::kill(pid, SIGCONT);
                });
            }
        });
        test::runEventLoopFor(1500);
    }
    ASSERT_GT(resumedAt, 0u);

    // Beeps 4 to 13 were asked while the server slept. The first sat
    // unanswered in the server until its deadline, then went to the sound
    // card; every later one went there at once.
    std::vector<std::size_t> onTheCard;
    const auto captures = card.captures();
    for (const auto& capture : captures) {
        EXPECT_TRUE(holdsOneBeep(capture.samples));
        EXPECT_GT(capture.writtenAtMs, stoppedAtMs);
        EXPECT_LT(capture.writtenAtMs, resumedAtMs);
    }
    EXPECT_GE(captures.size(), 9u) << "beeps 5 to 13 belong on the sound card";
    const auto lateBy = static_cast<double>(kLatestStart.count());
    for (std::size_t i = 0; i < captures.size(); ++i) {
        const Beeped& asked = *std::min_element(beeps.begin(), beeps.end(), [&](const Beeped& a, const Beeped& b) {
            return std::abs(a.wallMs - captures[i].writtenAtMs) < std::abs(b.wallMs - captures[i].writtenAtMs);
        });
        EXPECT_NEAR(static_cast<double>(captures[i].writtenAtMs - asked.wallMs), i == 0 ? lateBy : 0, 50) << i;
    }

    // Awake again: the beep it held back is no burst, and the server plays
    // the beeps again, once a second.
    const std::vector<std::int16_t> afterWaking = recording->samplesFrom(resumedAt);
    EXPECT_LE(test::longestToneMs(afterWaking, kToneHz, MonitorRecording::kSampleRate), 600)
        << "a burst of beeps once the server woke";
    const std::size_t firstBeepAfterWaking = beeps[14].recorded;
    const std::vector<std::size_t> onsets =
        test::toneOnsets(recording->samplesFrom(firstBeepAfterWaking), kToneHz, MonitorRecording::kSampleRate);
    EXPECT_GE(onsets.size(), 4u) << "beeps 14 to 18 come from the server again";
    for (std::size_t i = 1; i < onsets.size(); ++i)
        EXPECT_NEAR(static_cast<double>(onsets[i] - onsets[i - 1]) * 1000 / MonitorRecording::kSampleRate, 1000, 150);

    // Said once each: the beep it did not start in time, then the silence.
    EXPECT_EQ(troubles.lines(),
              (std::vector<std::string>{
                  "the sound server did not start the beep within 250 ms; playing through the sound card instead",
                  "the sound server does not answer; playing through the sound card instead"}));
    EXPECT_EQ(bell.rings, 0);
    EXPECT_TRUE(troubles.notice.told.empty());
}

// A desktop's "alert sounds off" is the saved volume of the event sounds:
// the alarm is not one of them.
TEST_F(Night, AlertSoundsTurnedOffDoNotSilenceTheAlarm)
{
    ASSERT_TRUE(server->pactl({QStringLiteral("load-module"), QStringLiteral("module-stream-restore")}));
    QTemporaryDir directory;
    const fs::path silence = fs::path(directory.path().toStdString()) / "silence.wav";
    ASSERT_TRUE(test::writeToneWav(silence, {{0, 5}}));
    QProcess alert;
    alert.setProcessEnvironment(server->toolEnvironment());
    mezamerun::test::endWithThisProcess(alert);
    alert.start(QStringLiteral("paplay"),
                {QStringLiteral("--property=media.role=event"), QString::fromStdString(silence.string())});
    QString sinkInput;
    ASSERT_TRUE(test::runEventLoopUntil([&] {
        const auto inputs = server->pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sink-inputs")});
        sinkInput = inputs ? inputs->section(QLatin1Char('\t'), 0, 0).trimmed() : QString();
        return !sinkInput.isEmpty();
    }));
    ASSERT_TRUE(server->pactl({QStringLiteral("set-sink-input-mute"), sinkInput, QStringLiteral("1")}));
    mezamerun::test::stopProcess(alert);

    std::vector<Beeped> beeps;
    {
        DesktopSoundService service({QString::fromUtf8(MEZAMERUN_TEST_SOUND_DIR)}, bell.bell(), troubles.channel);
        beeps = ringFor(service, 3);
        test::runEventLoopFor(1000);
    }
    const std::vector<std::size_t> onsets =
        test::toneOnsets(recording->samplesFrom(beeps[1].recorded), kToneHz, MonitorRecording::kSampleRate);
    EXPECT_EQ(onsets.size(), 3u) << "three seconds of ringing heard";
    EXPECT_TRUE(troubles.lines().empty()) << troubles.lines().front();
    EXPECT_TRUE(card.captures().empty()) << "the server played them all";
}


// Muted, or turned right down, before going to sleep: the alarm is heard in
// every second all the same, and the user's level is back after Release.
TEST_F(Night, AnOutputMutedOrTurnedDownForTheNightIsHeardWhileTheAlarmRings)
{
    struct Case {
        const char* name;
        QStringList setUp;  // pactl arguments, after "set-sink-…" and the sink
        const char* query;  // pactl get-sink-… to read it back
        QString expected;   // in what pactl answers
    };
    const QString sink = QStringLiteral("@DEFAULT_SINK@");
    const Case cases[] = {
        {"muted", {QStringLiteral("set-sink-mute"), sink, QStringLiteral("1")}, "get-sink-mute",
         QStringLiteral("Mute: yes")},
        {"at 5 %", {QStringLiteral("set-sink-volume"), sink, QStringLiteral("5%")}, "get-sink-volume",
         QStringLiteral("/   5% /")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(server->pactl(c.setUp));
        const auto level = [&] { return server->pactl({QString::fromLatin1(c.query), sink}).value_or(QString()); };
        ASSERT_TRUE(level().contains(c.expected)) << level().toStdString();

        std::vector<Beeped> beeps;
        {
            // As the program has them: the beeps and the level over one session.
            const auto session = std::make_shared<PulseSession>();
            DesktopSoundService service({QString::fromUtf8(MEZAMERUN_TEST_SOUND_DIR)}, bell.bell(), troubles.channel,
                                        DesktopSoundService::systemRoutes(session));
            PulseLevels output(session, troubles.channel, LevelRecordFile::inRuntimeDirectory());
            beeps = ringFor(service, 10, [](int) {}, &output);
            EXPECT_TRUE(test::runEventLoopUntil([&] { return level().contains(c.expected); }))
                << "after Release: " << level().toStdString();
            test::runEventLoopFor(500);
        }
        // The test beep at Start played at the user's level; the ring's ten at
        // the alarm's.
        const std::vector<std::size_t> onsets =
            test::toneOnsets(recording->samplesFrom(beeps[1].recorded), kToneHz, MonitorRecording::kSampleRate);
        EXPECT_EQ(onsets.size(), 10u);
        for (std::size_t i = 1; i < onsets.size(); ++i)
            EXPECT_NEAR(static_cast<double>(onsets[i] - onsets[i - 1]) * 1000 / MonitorRecording::kSampleRate, 1000,
                        150);
        EXPECT_TRUE(troubles.lines().empty()) << troubles.lines().front();
        ASSERT_TRUE(server->pactl({QStringLiteral("set-sink-mute"), sink, QStringLiteral("0")}));
        ASSERT_TRUE(server->pactl({QStringLiteral("set-sink-volume"), sink, QStringLiteral("100%")}));
    }
}

} // namespace
} // namespace mezamerun::sound

int main(int argc, char** argv)
{
    return mezamerun::sound::test::runOnPrivateServer(argc, argv, mezamerun::sound::test::Listening::Yes);
}
